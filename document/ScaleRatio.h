#pragma once

// A scale or print scale: numerator cm on the map (or on paper) stand for
// denominator cm on the ground. Stored reduced once set through a setter.
struct ScaleRatio
{
    int numerator = 1;
    int denominator = 25000;

    friend bool operator==(const ScaleRatio&, const ScaleRatio&) = default;
};

// Reduces numerator:denominator, both taken as unsigned 32-bit values: common
// factors 2 first, then the odd divisors 3, 5, 7, ... while both terms exceed
// 1 and neither is below the divisor. A pair with a 0 term comes back
// unchanged. So 100:2500000 gives 1:25000 and 6:9 gives 2:3. Any thread.
ScaleRatio ReduceRatio(int numerator, int denominator);
