#pragma once

#include "Platform/CoreImage/CIColorKernel.h"
#include "Platform/CoreImage/CIKernel.h"
#include "Platform/CoreImage/CIWarpKernel.h"

// What a kernel handle shares: its name, kind and function.
struct CIKernel::Private
{
    QString name;
    Kind kind = Kind::Invalid;
    Function general;
    CIColorKernel::SpanFunction color;
    CIWarpKernel::SpanFunction warp;
};
