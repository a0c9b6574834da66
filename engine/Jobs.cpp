// What the three jobs share: their closing word, their steps after a
// commit that recovery finishes, and the recovery at start-up.
#include "Jobs.h"
#include "Flush.h"
#include "Journal.h"
#include "RecordKey.h"
#include "Recovery.h"
#include "StartMenu.h"

#include <strsafe.h>

void Report::set(Kind reportKind, const char* text)
{
    kind = reportKind;
    format = text;
    count = 0;
}

void Report::addText(TextArgument::Kind textKind, const char* text)
{
    if (count >= kMaxArguments)
        return;
    formatText(texts[count], kPathSize, "%s", text ? text : "");
    kinds[count++] = textKind;
}

void Report::addNumber(int value)
{
    if (count >= kMaxArguments)
        return;
    numbers[count] = value;
    kinds[count++] = TextArgument::number;
}

UserText Report::text() const
{
    TextArgument arguments[kMaxArguments] = {};
    for (int i = 0; i < count; ++i) {
        arguments[i].kind = kinds[i];
        if (kinds[i] == TextArgument::number)
            arguments[i].value = numbers[i];
        else
            arguments[i].text = texts[i];
    }
    return UserText(format ? format : "", arguments, count);
}

namespace {

class ProductClosingSteps final : public ClosingSteps {
public:
    explicit ProductClosingSteps(const Product& product) : product(product) {}

    // The entries are made only where the record names this folder: an
    // install that a later one replaced has no entries to make.
    void installCommitted(const char* folder) const override
    {
        Installation recorded = {};
        if (RecordKey(product.recordKey).read(&recorded) &&
            lstrcmpiA(recorded.folder, folder) == 0)
            createStartMenuEntries(product, recorded.folder);
    }

    void uninstallCommitted() const override
    {
        removeStartMenuEntries(product);
        RecordKey(product.recordKey).remove();
        flushKeyToDisk(HKEY_LOCAL_MACHINE);
    }

private:
    const Product& product;
};

} // namespace

bool recoverEarlier(const Product& product, UserInterface& ui, char* stuck, size_t capacity)
{
    return recoverEarlierRun(product, ProductClosingSteps(product), ui, stuck, capacity);
}

bool recoverInterruptedRun(const Product& product, Installation* installation, UserInterface& ui)
{
    // Nearly every start finds no journal: one look at the registry.
    if (!journalPresent(product.recordKey))
        return true;
    bool whole = recoverEarlier(product, ui, nullptr, 0);
    // A run undone or finished may have put the record back or taken it
    // away: the game counts as installed as the record now says.
    installation->installed = RecordKey(product.recordKey).read(installation);
    return whole;
}
