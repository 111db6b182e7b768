#pragma once

#include <cstdint>

namespace tarven::tessel
{
    /** The length in bytes, 1 to 4, of the well-formed UTF-8 character that starts at p, or 0
        when the bytes from p up to end do not start one: no overlong forms, no surrogates,
        nothing above U+10FFFF, no stray continuation byte, no sequence cut short. */
    inline int utf8SequenceLength (const uint8_t* p, const uint8_t* end) noexcept
    {
        if (p >= end)
            return 0;

        const auto lead = *p;

        if (lead < 0x80)
            return 1;

        int length = 0;
        uint8_t low = 0x80, high = 0xbf;   // the allowed range of the second byte

        if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return 0;

        if (lead == 0xe0)
            low = 0xa0;   // no overlong forms
        else if (lead == 0xed)
            high = 0x9f;   // no surrogates
        else if (lead == 0xf0)
            low = 0x90;   // no overlong forms
        else if (lead == 0xf4)
            high = 0x8f;   // nothing above U+10FFFF

        if (end - p < length || p[1] < low || p[1] > high)
            return 0;

        for (int i = 2; i < length; ++i)
            if ((p[i] & 0xc0) != 0x80)
                return 0;

        return length;
    }

    /** Whether the text up to its first zero byte, or length bytes, is well-formed UTF-8 in the
        sense of utf8SequenceLength. */
    inline bool isStrictUtf8 (const char* text, int length) noexcept
    {
        const auto* bytes = reinterpret_cast<const uint8_t*> (text);

        for (int i = 0; i < length && bytes[i] != 0;)
        {
            const auto sequence = utf8SequenceLength (bytes + i, bytes + length);

            if (sequence == 0)
                return false;

            i += sequence;
        }

        return true;
    }
}
