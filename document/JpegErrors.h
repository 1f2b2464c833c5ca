#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

// libjpeg reports fatal errors through error_exit, which must not return: it
// jumps back to the setjmp of the function driving the codec, whose frame
// holds only plain data.
struct JpegErrorManager
{
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] inline void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

inline void JpegSilentMessage(j_common_ptr) {}
