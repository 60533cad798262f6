// Per-frame key states and the handlers that advance them.
#pragma once

void InstallKeyEdgeHandlers();
