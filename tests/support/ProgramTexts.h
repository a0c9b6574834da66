// The texts the two programs show, byte for byte as the tests expect them:
// captions and message-box texts of setup.exe and update.exe.
#pragma once

#include <string>

// Captions of the engine's message boxes, the same in both programs.
const char kConfirmCaption[] = "確認";
const char kEndCaption[] = "終了";

namespace setuptext {

const char kCaption[] = "Velmora　セットアップ";
const char kOptionsCaption[] = "インストールする項目の選択";
const char kDefaultInstallDir[] = "c:\\Program Files\\TALWICK\\BRAXTOLE";
const char kCompleted[] = "インストールが完了しました。";
const char kFailed[] =
    "インストールが正常に行われませんでした。\nもう一度ご確認の上、インストールを行ってください。";
const char kUninstallQuestion[] = "Velmora のアンインストールを開始します。\n開始してもよろしいですか？";
const char kUninstalled[] = "アンインストールが完了しました。";
const char kInvalidFolder[] = "不正なフォルダです";
// Status lines of the install's last steps.
const char kWritingRecord[] = "レジストリにゲーム情報を書き込んでいます。";
const char kAddingToStartMenu[] = "スタートメニューに登録しています。";

inline std::string folderQuestion(const std::string& folder)
{
    return folder + "\nフォルダを作成します。\nよろしいですか？";
}

inline std::string folderNotCreated(const std::string& folder)
{
    return folder + " フォルダを作成できませんでした。";
}

// Free and needed space in MiB.
inline std::string noSpace(const std::string& drive, unsigned long freeMb, unsigned long neededMb)
{
    return drive + " ドライブの空き容量が足りません。\n今現在のドライブの容量は " +
           std::to_string(freeMb) + "Mです。\nインストールするには 約" + std::to_string(neededMb) +
           "Mの容量が必要です。";
}

} // namespace setuptext

namespace updatetext {

const char kCaption[] = "Velmora Updata";
const char kQuestion[] = "Velmora　を\nアップデートしますか？";
const char kUpdateButton[] = "アップデート";
const char kCancelButton[] = "ｷｬﾝｾﾙ";
const char kNotInstalled[] =
    "インストールがされてませんでした。\nインストールを行ってからアップデートしてください。";
const char kCompleted[] = "アップデートが完了しました。";
const char kCancelled[] = "アップデートを中止しました。\nゲームのファイルは元のままです。";

inline std::string notUpdated(const std::string& name)
{
    return name + "　を更新できませんでした。\nアップデートは完了していません。";
}

inline std::string nothingToUpdate(const std::string& updateFolder)
{
    return updateFolder +
           "　にアップデートするファイルがありませんでした。\nアップデートは完了していません。";
}

// The question while the running game holds a file the update replaces.
inline std::string fileInUse(const std::string& name)
{
    return name + "　は使用中です。\nゲームを終了してから［再試行］を押してください。";
}

// The install folder's drive lacks room for the update's copies.
inline std::string diskSpace(const std::string& drive, int freeMb, int neededMb)
{
    return drive + " ドライブの空き容量が足りません。\n今現在のドライブの容量は " +
           std::to_string(freeMb) + "Mです。\nアップデートするには 約" + std::to_string(neededMb) +
           "Mの容量が必要です。";
}

} // namespace updatetext

namespace foldertext {

// What follows the name of a folder that the system's code page cannot hold,
// as the program folder at start-up and as the folder picker's choice.
const char kProgramFolderUnusable[] =
    "\nこのフォルダの名前には、このパソコンで使えない文字が含まれています。\n別の名前のフォルダに移してから起動してください。";
const char kChosenFolderUnusable[] =
    "\nこのフォルダの名前には、このパソコンで使えない文字が含まれています。\n別のフォルダを選んでください。";

} // namespace foldertext

namespace switchtext {

const char kCaption[] = "スイッチ";
const char kUpdateSwitches[] =
    "使えるスイッチ:\n"
    "/silent　進行状況だけを表示し、何も尋ねません。\n"
    "/verysilent　何も表示しません。\n"
    "/log または /log=ファイル　実行の記録を書き出します。\n"
    "/?　この一覧を表示します。";
const char kSetupSwitches[] =
    "使えるスイッチ:\n"
    "/silent　進行状況だけを表示し、何も尋ねません。\n"
    "/verysilent　何も表示しません。\n"
    "/log または /log=ファイル　実行の記録を書き出します。\n"
    "/dir=フォルダ　フォルダ\\TALWICK\\BRAXTOLE にインストールします。\n"
    "/components=grd,mus,vic　追加データを選びます（空なら追加データなし）。\n"
    "/type=whole または /type=nouninstaller　インストールの種類を選びます。\n"
    "/uninstall　アンインストールします。\n"
    "/?　この一覧を表示します。";

// A switch the program refuses, as it was written, and the list it takes.
inline std::string badSwitch(const std::string& written, const std::string& list)
{
    return written + "　は使えないスイッチです。\n\n" + list;
}

} // namespace switchtext

namespace sourcetext {

// A source file that was there but could not be read, as a damaged disc's.
inline std::string unreadable(const std::string& name)
{
    return name +
           "　を読み込めませんでした。\nディスクが汚れているか、傷が付いているか、取り出された可能性があります。\nディスクを確認してから、もう一度実行してください。";
}

} // namespace sourcetext
