// What the three jobs share: their closing word, their steps after a
// commit that recovery finishes, and the recovery at start-up.
#include "Jobs.h"
#include "Copy.h"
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

const char* outcomeName(CopyOutcome copied)
{
    switch (copied) {
    case CopyOutcome::whole: return "copied whole";
    case CopyOutcome::failed: return "failed";
    case CopyOutcome::cancelled: return "cancelled";
    case CopyOutcome::unreadable: return "the source could not be read";
    case CopyOutcome::noRoom: return "the drive is full";
    }
    return "?";
}

JobStatus statusOf(CopyOutcome copied)
{
    switch (copied) {
    case CopyOutcome::whole: return JobStatus::done;
    case CopyOutcome::cancelled: return JobStatus::cancelled;
    case CopyOutcome::unreadable: return JobStatus::unreadableSource;
    case CopyOutcome::noRoom: return JobStatus::noRoom;
    case CopyOutcome::failed: break;
    }
    return JobStatus::failed;
}

ByteCount::ByteCount(ULONGLONG bytes)
{
    StringCchPrintfA(digits, ARRAYSIZE(digits), "%llu", bytes);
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

bool recoverEarlier(const Product& product, const JobContext& context, char* stuck,
                    size_t capacity)
{
    return recoverEarlierRun(product, ProductClosingSteps(product), context.ui, context.log, stuck,
                             capacity);
}

bool recoverInterruptedRun(const Product& product, Installation* installation, UserInterface& ui,
                           Log* log)
{
    // Nearly every start finds no journal: one look at the registry.
    if (!journalPresent(product.recordKey))
        return true;
    bool whole = recoverEarlierRun(product, ProductClosingSteps(product), ui, log, nullptr, 0);
    // A run undone or finished may have put the record back or taken it
    // away: the game counts as installed as the record now says.
    installation->installed = RecordKey(product.recordKey).read(installation);
    return whole;
}
