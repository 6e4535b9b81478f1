// MMU-set translators of the integer, memory and system forms: the twins of
// the normal set's, with every register in memory and every address
// translated at run time.
#include <cstring>

#include "sh4/mmu.h"
#include "sh4/opcodes.h"
#include "sh4rec/internal.h"
#include "sh4rec/mmu.h"

namespace SH4::r {

namespace {

struct Named {
    const char* form;
    Translator translate;
};
constexpr Named kMmuTranslators[] = {
    {"Nop", TranslateNop},
};

}  // namespace

Translator MmuTranslatorOfForm(const char* name) {
    for (const Named& t : kMmuTranslators)
        if (std::strcmp(t.form, name) == 0) return t.translate;
    return nullptr;
}

}  // namespace SH4::r
