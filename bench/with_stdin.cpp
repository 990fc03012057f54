// Runs a program with a file as its standard input, by replacing itself
// with it: hyperfine without a shell gives its commands no input, and a
// shell would cost more than the runs being measured. Linked statically,
// so that what it adds to a run is one small exec, which bench/run.sh
// measures and takes off.
//   upgma_with_stdin FILE PROGRAM [ARGUMENTS...]

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) return 127;
  int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (fd < 0 || dup2(fd, 0) < 0) return 127;
  execv(argv[2], argv + 2);
  return 127;
}
