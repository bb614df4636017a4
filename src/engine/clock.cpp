// Process clock: processor seconds (user + system) since start_timing().
#include <unistd.h>

#include "basis_pms.h"

struct tms start_time;

void start_timing() { times(&start_time); }

double get_runtime() {
  struct tms stop;
  times(&stop);
  long long ticks = (long long)(stop.tms_utime - start_time.tms_utime) +
                    (long long)(stop.tms_stime - start_time.tms_stime);
  return (double)ticks / (double)sysconf(_SC_CLK_TCK);
}
