#include "data/Utf8Validator.h"

bool Utf8Validator::Feed(const unsigned char *data, std::size_t size)
{
    if (FFailed)
        return false;
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char b = data[i];
        if (FExpected == 0) {
            if (b < 0x80)
                continue;
            if (b >= 0xC2 && b <= 0xDF) {
                FExpected = 1;
                FMinimum = 0x80;
                FCodePoint = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                FExpected = 2;
                FMinimum = 0x800;
                FCodePoint = b & 0x0F;
            } else if (b >= 0xF0 && b <= 0xF4) {
                FExpected = 3;
                FMinimum = 0x10000;
                FCodePoint = b & 0x07;
            } else {
                FFailed = true;
                return false;
            }
            continue;
        }
        if (b < 0x80 || b > 0xBF) {
            FFailed = true;
            return false;
        }
        FCodePoint = (FCodePoint << 6) | (b & 0x3F);
        if (--FExpected == 0) {
            if (FCodePoint < FMinimum || (FCodePoint >= 0xD800 && FCodePoint <= 0xDFFF) || FCodePoint > 0x10FFFF) {
                FFailed = true;
                return false;
            }
        }
    }
    return true;
}

bool IsWellFormedUtf8(const char *data, std::size_t size)
{
    Utf8Validator validator;
    return validator.Feed(reinterpret_cast<const unsigned char *>(data), size) && validator.Finish();
}
