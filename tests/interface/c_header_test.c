/* The public header is plain C: this file must compile as C11 and link. */
#include "kvcore.h"

#include <stdio.h>


int main(void) {
    KvWindow none = 0;
    KvSetArrivalCB(-1, NULL);
    if (KvOpenCamera(-1, none) != -6) {
        fprintf(stderr, "KvOpenCamera(-1) did not answer -6\n");
        return 1;
    }
    return KvGetDevName(-1)[0] == '\0' ? 0 : 1;
}
