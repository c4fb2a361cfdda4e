/* floor(), which dietlibc provides in assembly for x86 only. The double is
 * taken apart as IEEE 754 bits: the fraction bits below the binary point are
 * cleared, after rounding a negative value's magnitude up when any of them
 * is set. Infinities, NaNs, zeros and whole numbers come back as they are. */
#include <math.h>
#include <stdint.h>
#include <string.h>

double floor(double x)
{
    uint64_t bits, frac;
    int e;

    memcpy(&bits, &x, sizeof bits);
    e = (int)((bits >> 52) & 0x7ff) - 0x3ff;
    if (e >= 52)
        return x;                           /* whole already, or inf/NaN */
    if (e < 0) {                            /* |x| < 1 */
        if ((bits << 1) == 0)
            return x;                       /* +0 or -0 */
        return (bits >> 63) ? -1.0 : 0.0;
    }
    frac = UINT64_C(0x000fffffffffffff) >> e;
    if ((bits & frac) == 0)
        return x;
    if (bits >> 63)
        bits += frac;                       /* carries into the whole part */
    bits &= ~frac;
    memcpy(&x, &bits, sizeof x);
    return x;
}
