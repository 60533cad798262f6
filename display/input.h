// Input the window procedure records, polled once per main-loop turn.
#pragma once

void PollInput();
