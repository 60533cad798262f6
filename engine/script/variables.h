// Script variables, their element storage and the system variables.
#pragma once

#include <cstdint>

// Only the element array of the record's own type is kept, and it holds `elementCount`
// elements; a record whose array is missing reads as empty (every index out of range).
struct VariableRecord {
    uint8_t type;  // 0 none, 1 integer, 2 real, 3 string
    int8_t dimCount;
    uint32_t dims[8];
    int64_t elementCount;
    int64_t* intValues;
    double* floatValues;
    char** stringValues;
    uint16_t* stringCapacities;
};

constexpr int64_t kMaxElements = 4000000;
constexpr uint32_t kMaxStringElementText = 65534;  // the capacity, text and zero, is 16 bits

extern VariableRecord** g_VariableTable;
extern uint32_t g_VariableCount;
extern uint8_t InputIdMap[256];

int32_t CheckVariableSize(uint32_t number);
int32_t AllocIntVariable(uint32_t number, int64_t initial);
int32_t AllocFloatVariable(uint32_t number, double initial);
int32_t AllocStringVariable(uint32_t number, const char* text, uint32_t length);
// The record of `number`, NULL when the number is at or above g_VariableCount.
VariableRecord* FindVariable(uint32_t number);
// The stored element of a variable of that type, NULL when the index is out of range, the
// type differs or the storage is missing.
int64_t* IntElementPtr(uint32_t number, int64_t index);
double* FloatElementPtr(uint32_t number, int64_t index);
// Frees every element array of the record (the record and its type stay).
void FreeVariableStorage(VariableRecord* record);

int64_t GetIntElement(uint32_t number, int32_t index);
double GetFloatElement(uint32_t number, int32_t index);
char* GetStringElement(uint32_t number, int32_t index);
int32_t SetIntElement(uint32_t number, int32_t index, int64_t value);
int32_t SetFloatElement(uint32_t number, int32_t index, double value);
int32_t SetStringElement(uint32_t number, int32_t index, const char* text);
int32_t SetStringElementN(uint32_t number, int32_t index, const char* text, uint32_t n);
// The empty value of the element's type (0, 0.0 or ""); nothing for a missing variable or an
// element outside it. What a query stores when it found nothing.
void StoreEmptyElement(uint32_t number, int32_t index);

// Compound assignment to one element by assignment operator 0 to 8 (= += -= *= /= %= &= |= ^=).
// 0 when the element was assigned or left as the operator says, -1 when the index is out of
// range or the variable is not of the row's type.
using ArrayAssignIntFn = int32_t (*)(uint32_t number, int32_t index, int64_t value);
using ArrayAssignFloatFn = int32_t (*)(uint32_t number, int32_t index, double value);
struct ArrayAssignTableType {
    ArrayAssignIntFn intOps[9];      // integer variables
    ArrayAssignFloatFn floatOps[9];  // real variables
};
extern ArrayAssignTableType ArrayAssignTable;
void InstallArrayAssignTable();

int64_t GetSystemIntVariable(uint32_t number, int64_t index);
double GetSystemFloatVariable(uint32_t number, int64_t index);
// Writes at most 4095 bytes and the zero into the caller's 4096-byte buffer.
void GetSystemStringVariable(uint32_t number, int64_t index, char* buffer);
int32_t GetSystemValue108();

// Writes into system variables, made by the assignment command by the system variable's record
// type: integer ones with the integer value, string ones with the text; a real system variable
// ignores writes, so the command does not call these for one. A number without a write reports
// 101150 (fatal) and answers -1; otherwise 0.
int32_t SetSystemIntVariable(uint32_t number, int64_t index, int64_t value);
int32_t SetSystemStringVariable(uint32_t number, int64_t index, const char* text);
// The write of a key-state counter: its sign always agrees with whether the input is held.
void SetInputCounter(int64_t inputId, int64_t value);
