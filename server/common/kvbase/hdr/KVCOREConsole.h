#pragma once

// Waits for one key (no Enter needed) when standard input is a terminal;
// otherwise returns at once. Returns whether it waited.
bool KvWaitForKey();
