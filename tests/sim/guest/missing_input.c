/* Reads the file its argument names, as a workload reads its input; gives up with status 1
   when it cannot open it. */
#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    FILE* f = fopen(argv[1], "r");
    if (!f) {
        fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    int c, n = 0;
    while ((c = fgetc(f)) != EOF)
        ++n;
    printf("%d bytes\n", n);
    fclose(f);
    return 0;
}
