// Decoded arguments of the current instruction (the command argument table).
#pragma once

#include <cstdint>

constexpr int kArgPositions = 100;
constexpr int kArgStringSize = 4096;

extern uint32_t g_ArgId[kArgPositions];
extern uint32_t g_ArgExprType[kArgPositions];
extern uint32_t g_ArgAssignOp[kArgPositions];
extern uint32_t g_ArgCodeLength[kArgPositions];
extern uint32_t g_ArgCodeOffset[kArgPositions];
extern int64_t g_ArgIntValue[kArgPositions];
extern char* g_ArgStringValue[kArgPositions];
extern const uint8_t* g_ArgRawCode[kArgPositions];
extern uint32_t g_ArgRefVariable[kArgPositions];
extern uint32_t g_ArgRefIndex[kArgPositions];
extern uint8_t g_ArgRefWhole[kArgPositions];
extern uint8_t g_ArgPosition[kArgPositions];  // by argument id: position, 0 when absent
extern uint8_t g_ArgCount;

int32_t DecodeCommandArgs(uint8_t slot);
int32_t DecodeCallArgs(uint8_t slot);
int64_t ApplyAssignOp(uint32_t op, int64_t old, int64_t operand);
int64_t ApplyAssignOpClamped(uint32_t op, int64_t old, int64_t operand, int64_t min, int64_t max);
int64_t ApplyAssignOpMin(uint32_t op, int64_t old, int64_t operand, int64_t min);

enum AssignOp : uint32_t { kAssign = 0, kAssignAdd = 1, kAssignSubtract = 2, kAssignMultiply = 3, kAssignDivide = 4 };

// Bounds of the plain range-check codes (1 to 22), by code.
struct ArgumentRangeTableType {
    int32_t minimum[23];
    int32_t maximum[23];
};
extern const ArgumentRangeTableType ArgumentRangeTable;

// The error that range-check `code` raises for `value`, 0 when the value is accepted.
uint32_t ArgumentRangeError(uint8_t code, int64_t value);
