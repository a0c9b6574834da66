// The texts the two programs show, byte for byte as the tests expect them:
// captions and message-box texts of setup.exe and update.exe.
#pragma once

#include <string>

namespace setuptext {

const char kCaption[] = "Velmora　セットアップ";
const char kOptionsCaption[] = "インストールする項目の選択";
const char kDefaultInstallDir[] = "c:\\Program Files\\TALWICK\\BRAXTOLE";
const char kCompleted[] = "インストールが完了しました。";
const char kFailed[] =
    "インストールが正常に行われませんでした。\nもう一度ご確認の上、インストールを行ってください。";
const char kUninstallQuestion[] = "Velmora のアンインストールを開始します。\n開始してもよろしいですか？";
const char kUninstalled[] = "アンインストールが完了しました。";

inline std::string folderQuestion(const std::string& folder)
{
    return folder + "\nフォルダを作成します。\nよろしいですか？";
}

inline std::string folderNotCreated(const std::string& folder)
{
    return folder + " フォルダを作成できませんでした。";
}

} // namespace setuptext

namespace updatetext {

const char kCaption[] = "Velmora Updata";
const char kQuestion[] = "Velmora　を\nアップデートしますか？";
const char kNotInstalled[] =
    "インストールがされてませんでした。\nインストールを行ってからアップデートしてください。";
const char kCompleted[] = "アップデートが完了しました。";

inline std::string notUpdated(const std::string& name)
{
    return name + "　を更新できませんでした。\nアップデートは完了していません。";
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
