#include "StringRegistry.h"

#include "PrintLog.h"
#include "ProcessInstance.h"

namespace Marlox {
namespace Kernix {

namespace {

void reportAtexitFailure() { printInfo("atexit failed!\n"); }

} // namespace

CStringRegistry* CStringRegistry::instance() {
    return ProcessInstance<CStringRegistry>::get(&reportAtexitFailure);
}

void CStringRegistry::setString(int key, const char* text) {
    CGuard guard(m_mutex);
    m_strings[key] = text ? text : "";
}

const char* CStringRegistry::getString(int key) {
    CGuard guard(m_mutex);
    auto found = m_strings.find(key);
    return found == m_strings.end() ? "" : found->second.c_str();
}

flex_string CStringRegistry::getStringCopy(int key) {
    CGuard guard(m_mutex);
    auto found = m_strings.find(key);
    return found == m_strings.end() ? flex_string() : flex_string(found->second.c_str());
}

void setRegistryString(int key, const char* text) {
    if (CStringRegistry* registry = CStringRegistry::instance())
        registry->setString(key, text);
}

void setRegistryString(int key, const flex_string& text) { setRegistryString(key, text.c_str()); }

const char* getRegistryString(int key) {
    CStringRegistry* registry = CStringRegistry::instance();
    return registry ? registry->getString(key) : "";
}

flex_string getRegistryStringCopy(int key) {
    CStringRegistry* registry = CStringRegistry::instance();
    return registry ? registry->getStringCopy(key) : flex_string();
}

} // namespace Kernix
} // namespace Marlox
