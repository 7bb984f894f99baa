#pragma once
// Umbrella header of the web-service client library.
#include <soapline/CBase64.h>
#include <soapline/CHookWeb.h>
#include <soapline/CRunPagRong.h>
#include <soapline/CURLEncode.h>
#include <soapline/CUpdateClass.h>
#include <soapline/FlatExports.h>
#include <soapline/GzipBody.h>
#include <soapline/MyRong.h>
#include <soapline/Records.h>
#include <soapline/Request.h>
#include <soapline/TlsTrust.h>
