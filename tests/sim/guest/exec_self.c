/* The started process itself executes the program argv[1] with argv[1..], and says so when it
 * cannot. */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    printf("executing %s\n", argc > 2 ? argv[2] : "it");
    fflush(stdout);
    execv(argv[1], argv + 1);
    printf("execv: %s\n", strerror(errno));
    return 126;
}
