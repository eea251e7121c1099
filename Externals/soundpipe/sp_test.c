/* Sample recorder with an MD5 digest of its whole buffer. The buffer starts zeroed, so a digest taken before it
 * is full covers zeros past the recorded samples; the digest is computed afresh from the buffer each time. */
#include "soundpipe.h"

#include <md5.h>
#include <stdio.h>
#include <stdlib.h>

int sp_test_create(sp_test **t, uint32_t size)
{
    if (t == NULL) return SP_NOT_OK;
    *t = (sp_test *)calloc(1, sizeof(sp_test));
    if (*t == NULL) return SP_NOT_OK;
    if (size > 0) {
        (*t)->buffer = (SPFLOAT *)calloc(size, sizeof(SPFLOAT));
        if ((*t)->buffer == NULL) {
            free(*t);
            *t = NULL;
            return SP_NOT_OK;
        }
    }
    (*t)->size = size;
    return SP_OK;
}

int sp_test_destroy(sp_test **t)
{
    if (t == NULL || *t == NULL) return SP_NOT_OK;
    free((*t)->buffer);
    free(*t);
    *t = NULL;
    return SP_OK;
}

int sp_test_add_sample(sp_test *t, SPFLOAT sample)
{
    if (t == NULL) return SP_NOT_OK;
    if (t->pos < t->size) t->buffer[t->pos++] = sample;
    return SP_OK;
}

int sp_test_md5(sp_test *t, char hex[33])
{
    if (t == NULL || hex == NULL) return SP_NOT_OK;
    uint8_t digest[MD5_DIGEST_LENGTH];
    MD5_CTX context;
    MD5Init(&context);
    if (t->size > 0) MD5Update(&context, (const uint8_t *)t->buffer, (size_t)t->size * sizeof(SPFLOAT));
    MD5Final(digest, &context);
    for (int i = 0; i < MD5_DIGEST_LENGTH; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    return SP_OK;
}
