// The render module's log convention: module "VEXLO", the source path of the
// caller's file, version "Unknown", and a message that starts with the same
// path, the line and the calling thread's id.
#pragma once

#include "PrintLog.h"
#include "Thread.h"

#define VEXLO_LOG(source, level, func, format, ...)                                           \
    Marlox::Kernix::printLog((level), "VEXLO", (source), (func), __LINE__, "Unknown",        \
                             "[%s:%d] tid:%d, " format, (source), __LINE__,                  \
                             Marlox::Kernix::CThread::getCurrentThreadID(), ##__VA_ARGS__)
