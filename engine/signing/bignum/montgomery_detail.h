// Modular powers by Montgomery multiplication over 64-bit limbs, for odd
// moduli (every RSA modulus and prime): no division in the loop.
#pragma once

#include "engine/signing/bignum/bignum.h"

namespace tavex {

// a = b^c mod d for an odd d above 1 of dCount digits and a b of at most
// dCount digits (b may be d or more). Same contract as BigNumModExp.
void BigNumMontgomeryModExp(BigDigit* a, const BigDigit* b, const BigDigit* c, int cCount,
                            const BigDigit* d, int dCount);

}  // namespace tavex
