#include "numbers.h"

#include <stdlib.h>
#include <string.h>

int read_number(double *value, int *line_no)
{
    char line[512];
    while (fgets(line, sizeof line, stdin)) {
        ++*line_no;
        size_t len = strlen(line);
        if (len == sizeof line - 1 && line[len - 1] != '\n') {
            int ch;
            while ((ch = getchar()) != EOF && ch != '\n')
                ;
        }
        char *p = line;
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            p++;
        if (*p == '\0' || *p == '#')
            continue;
        char *end;
        *value = strtod(p, &end);
        if (end == p || (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' &&
                         *end != '\n'))
            return 0;
        return 1;
    }
    return 0;
}
