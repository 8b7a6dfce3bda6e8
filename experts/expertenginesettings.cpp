#include "experts/expertengine.h"

#include "base/settingsstore.h"

namespace {

ExpertEngine::Limits limitsFromSettings()
{
    const SettingsStore &settings = SettingsStore::instance();
    return ExpertEngine::Limits{settings.expertHandlerBudgetMs(), settings.expertOrderLimit(),
                                settings.expertOrderWindowSeconds()};
}

} // namespace

ExpertEngine::ExpertEngine(QObject *parent) : ExpertEngine(limitsFromSettings(), parent) {}
