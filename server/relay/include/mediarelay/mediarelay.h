#pragma once
#include <mediarelay/CallAuthority.h>
#include <mediarelay/MediaRelay.h>
