// A system header outside the seam: system_headers_check must name this file.
#include <cstdio>
#include <unistd.h>
  #  include <sys/types.h>
