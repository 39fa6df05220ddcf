/*
 * Prints a label and the wall-clock time in milliseconds to stderr.
 */
#pragma once
#include <sys/time.h>
#include <cstdio>
inline void tmp_trace(const char* what) {
  timeval tv;
  gettimeofday(&tv, nullptr);
  std::fprintf(stderr, "[trace] %s %lld\n", what, (long long)tv.tv_sec * 1000 + tv.tv_usec / 1000);
}
