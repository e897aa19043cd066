/* The least a safe replace of a file can do, for bench/several.sh to compare with: for
 * each folder named, read its Zarvo.Cfg whole, write it to a fresh file beside it, sync
 * that, rename it over the old one and sync the folder. No checks, no access kept. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static char buffer[1 << 16];

static int Replace(const char *folder) {
  const int dir = open(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0) return -1;
  const int in = openat(dir, "Zarvo.Cfg", O_RDONLY);
  char fresh[] = "Zarvo.Cfg.XXXXXX";
  int out = -1;
  for (int tries = 0; out < 0 && tries < 100; ++tries) {
    snprintf(fresh + 10, 7, "%06d", rand() % 1000000);
    out = openat(dir, fresh, O_WRONLY | O_CREAT | O_EXCL, 0644);
  }
  ssize_t got;
  int failed = in < 0 || out < 0;
  while (!failed && (got = read(in, buffer, sizeof buffer)) > 0) {
    failed = write(out, buffer, (size_t)got) != got;
  }
  failed = failed || fsync(out) != 0 || close(out) != 0;
  failed = failed || renameat(dir, fresh, dir, "Zarvo.Cfg") != 0 || fsync(dir) != 0;
  close(in);
  close(dir);
  return failed ? -1 : 0;
}

int main(int argc, char **argv) {
  for (int n = 1; n < argc; ++n) {
    if (Replace(argv[n]) != 0) {
      perror(argv[n]);
      return 1;
    }
  }
  return 0;
}
