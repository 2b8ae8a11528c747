#include "params.h"

#include <string.h>

static int fail(const char *program, const char *what, const char *detail)
{
    fprintf(stderr, "%s: %s%s\n", program, what, detail);
    return 0;
}

int read_params(FILE *in, Param *params, int count, const char *program)
{
    char line[256];
    int lineno = 0;
    while (fgets(line, sizeof line, in)) {
        lineno++;
        char *hash = strchr(line, '#');
        if (hash)
            *hash = '\0';
        char name[64], extra[2];
        double value;
        int got = sscanf(line, "%63s %lf %1s", name, &value, extra);
        if (got <= 0)
            continue;
        char where[96];
        snprintf(where, sizeof where, " (line %d of the input)", lineno);
        if (got != 2)
            return fail(program, "expected \"name value\"", where);
        Param *p = NULL;
        for (int k = 0; k < count; k++)
            if (strcmp(params[k].name, name) == 0)
                p = &params[k];
        if (!p)
            return fail(program, "unknown name in the input", where);
        if (p->seen)
            return fail(program, "name given twice", where);
        if (!(value >= p->min && value <= p->max) || (p->integer && value != (double)(long)value))
            return fail(program, "value out of range", where);
        p->value = value;
        p->seen = 1;
    }
    if (ferror(in))
        return fail(program, "cannot read the input", "");
    for (int k = 0; k < count; k++)
        if (!params[k].seen) {
            fprintf(stderr, "%s: the input does not give \"%s\"\n", program, params[k].name);
            return 0;
        }
    return 1;
}
