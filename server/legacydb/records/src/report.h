// The record layer's report routines: the replaceable C-level handlers.
#pragma once

#include "KVCOREError.h"

#define TDD_FATAL(...) (KvGetErrorHandler()(__VA_ARGS__))
#define TDD_WARNING(...) (KvGetWarningHandler()(__VA_ARGS__))
