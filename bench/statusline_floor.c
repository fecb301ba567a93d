/* The floor for the status-line mode: a minimal C program that reads standard input and prints
   one line. */
#include <stdio.h>
#include <unistd.h>

int main(void) {
  static char buf[1 << 16];
  size_t total = 0;
  ssize_t n;
  while ((n = read(0, buf, sizeof buf)) > 0) total += (size_t)n;
  printf("read %zu bytes\n", total);
  return 0;
}
