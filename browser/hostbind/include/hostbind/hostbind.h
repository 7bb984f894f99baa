#pragma once
#include "hostbind/CExternFunc.h"
#include "hostbind/HostMessages.h"
#include "hostbind/PageExternal.h"
