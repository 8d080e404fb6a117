/*
 * Turns the build's version macro into a function callers can link against.
 */
#include "shared/ProductVersion.h"

const char* ProductVersionText()
{
    return QZ_PRODUCT_VERSION;
}
