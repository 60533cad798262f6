// The end of a run: threads stopped, devices and system objects released.
#pragma once

void Shutdown();
void ShutdownEngine();
