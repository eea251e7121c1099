/* The Soundpipe data context: sample rate and channel count for every module, plus the render bookkeeping
 * the test harness uses. */
#include "soundpipe.h"

#include <stdlib.h>
#include <string.h>

int sp_create(sp_data **spp)
{
    if (spp == NULL) return SP_NOT_OK;
    sp_data *sp = (sp_data *)calloc(1, sizeof(sp_data));
    if (sp == NULL) {
        *spp = NULL;
        return SP_NOT_OK;
    }
    sp->sr = 44100;
    sp->nchan = 1;
    sp->out = (SPFLOAT *)calloc((size_t)sp->nchan, sizeof(SPFLOAT));
    if (sp->out == NULL) {
        free(sp);
        *spp = NULL;
        return SP_NOT_OK;
    }
    sp->len = 5UL * (unsigned long)sp->sr;
    sp->pos = 0;
    strcpy(sp->filename, "test.wav");
    sp->rand = 0;
    *spp = sp;
    return SP_OK;
}

int sp_destroy(sp_data **spp)
{
    if (spp == NULL || *spp == NULL) return SP_NOT_OK;
    free((*spp)->out);
    free(*spp);
    *spp = NULL;
    return SP_OK;
}

uint32_t sp_rand(sp_data *sp)
{
    uint32_t next = (uint32_t)((1103515245UL * (unsigned long)sp->rand + 12345UL) % 2147483648UL);
    sp->rand = next;
    return next;
}
