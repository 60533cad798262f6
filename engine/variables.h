// Script variables, their element storage and the system variables.
#pragma once

#include <cstdint>

// One variable's storage: the comment on type names the element kinds, and the element arrays are
// typed to match them as int64_t, double and char* with a uint16_t capacity beside each text.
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

extern VariableRecord** g_VariableTable;
extern uint32_t g_VariableCount;
extern uint8_t InputIdMap[256];

int32_t CheckVariableSize(uint32_t number);
int32_t AllocIntVariable(uint32_t number, int64_t initial);
int32_t AllocFloatVariable(uint32_t number, double initial);
int32_t AllocStringVariable(uint32_t number, const char* text, uint32_t length);

int64_t GetIntElement(uint32_t number, int32_t index);
double GetFloatElement(uint32_t number, int32_t index);
char* GetStringElement(uint32_t number, int32_t index);
int32_t SetIntElement(uint32_t number, int32_t index, int64_t value);
int32_t SetFloatElement(uint32_t number, int32_t index, double value);
int32_t SetStringElement(uint32_t number, int32_t index, const char* text);
int32_t SetStringElementN(uint32_t number, int32_t index, const char* text, uint32_t n);

void InstallArrayAssignTable();

// The number is a system variable number such as kSysCallInt (50) or kSysThreadString (60) from
// the VM header. The text reader writes into the caller's buffer and returns nothing.
int64_t GetSystemIntVariable(uint32_t number, int64_t index);
double GetSystemFloatVariable(uint32_t number, int64_t index);
void GetSystemStringVariable(uint32_t number, int64_t index, char* buffer);
