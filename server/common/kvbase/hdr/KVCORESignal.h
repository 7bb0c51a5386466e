#pragma once

// Translation of processor faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL) into
// KvSignalException, and the floating-point traps.
//
// Code that may fault must be built with -fnon-call-exceptions so that the
// exception can leave the faulting instruction.

// Installs the handlers (once) and unmasks the floating-point traps for
// invalid operation, division by zero, overflow and underflow.
void KvInstallSignalTranslator();

// Masks the floating-point traps for its lifetime and restores them after.
// The C library's numeric conversions raise spurious traps on texts such as
// "1e999", so every conversion runs under one of these.
class KvFpTrapsMasked {
 public:
  KvFpTrapsMasked();
  ~KvFpTrapsMasked();
  KvFpTrapsMasked(const KvFpTrapsMasked&) = delete;
  KvFpTrapsMasked& operator=(const KvFpTrapsMasked&) = delete;

 private:
  int saved_;
};

// atof and strtod with the traps masked.
double KvAtof(const char* text);
double KvStrToD(const char* text, char** end);
