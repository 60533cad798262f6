// The Windows queries behind the system report.
#pragma once

void DescribeSystemWin32(void (*line)(void* context, const char* text), void* context);
