#pragma once
#include "httpdownload/HttpDownload.h"
#include "httpdownload/ResponseHead.h"
#include "httpdownload/Url.h"
