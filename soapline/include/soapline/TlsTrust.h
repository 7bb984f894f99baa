#pragma once
// Which HTTPS servers the web service, page and update calls trust: those
// the system's certificate store vouches for, and those an authority in a
// PEM file of the deployment's own vouches for (an operator's CA).

#include <string>

namespace soapline {

// Empty: the system's store only. Applies to the calls started afterwards.
void setAuthorityFile(const std::string& pemFile);
std::string authorityFile();

}  // namespace soapline
