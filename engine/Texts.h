// Every text the two programs show, in one place. The bytes are code page
// 932 (the sources are compiled with it) on a system of any code page; a
// "%s" takes a name or a path, which the window side reads in the code page
// it came in (engine/UserInterface.h).
#pragma once

// Captions of the message boxes.
constexpr char kTextQuestionCaption[] = "確認";
constexpr char kTextCompletionCaption[] = "終了";

// Window captions and labels; "%s" is the game's title.
constexpr char kTextUpdateCaption[] = "%s Updata";
constexpr char kTextUpdateQuestion[] = "%s　を\nアップデートしますか？";
constexpr char kTextSetupCaption[] = "%s　セットアップ";
constexpr char kTextOptionsCaption[] = "インストールする項目の選択";
constexpr char kTextInstallButton[] = "インストール";
constexpr char kTextAbortButton[] = "中断";
constexpr char kTextOptionsSize[] = "%dM";
constexpr char kTextOptionsTypeSize[] = "%dM byte";
constexpr char kTextFolderPickerTitle[] = "フォルダを選択してください";
constexpr char kTextFolderPickerErrorCaption[] = "Error";
constexpr char kTextFolderPickerNoAllocator[] = "SHGetMalloc Error";
constexpr char kTextFolderPickerBadFolder[] = "不正なフォルダです";

// Status line of the setup layout.
constexpr char kTextStatusRecord[] = "レジストリにゲーム情報を書き込んでいます。";
constexpr char kTextStatusStartMenu[] = "スタートメニューに登録しています。";
constexpr char kTextStatusInstalled[] = "インストールが完了しました。";
// The file being copied and a spinner frame; the elapsed time.
constexpr char kTextStatusCopying[] = "%s %s";
constexpr char kTextElapsed[] = "%d:%02d:%02d";

// Questions.
constexpr char kTextCreateFolderQuestion[] = "%s\nフォルダを作成します。\nよろしいですか？";
constexpr char kTextUninstallQuestion[] = "%s のアンインストールを開始します。\n開始してもよろしいですか？";

// Warnings and completions of the install.
constexpr char kTextFolderNotCreated3[] = "%s\\%s\\%s フォルダを作成できませんでした。";
constexpr char kTextFolderNotCreated[] = "%s フォルダを作成できませんでした。";
constexpr char kTextDiskSpace[] =
    "%s ドライブの空き容量が足りません。\n今現在のドライブの容量は %dMです。\nインストールするには 約%dMの容量が必要です。";
constexpr char kTextInstalled[] = "インストールが完了しました。";
constexpr char kTextInstallFailed[] =
    "インストールが正常に行われませんでした。\nもう一度ご確認の上、インストールを行ってください。";

// The update.
constexpr char kTextNotInstalled[] =
    "インストールがされてませんでした。\nインストールを行ってからアップデートしてください。";
constexpr char kTextFileNotUpdated[] = "%s　を更新できませんでした。\nアップデートは完了していません。";
constexpr char kTextNothingToUpdate[] =
    "%s\\%s　にアップデートするファイルがありませんでした。\nアップデートは完了していません。";
constexpr char kTextUpdated[] = "アップデートが完了しました。";
// The player cancelled while the files were copied: nothing was changed.
constexpr char kTextUpdateCancelled[] = "アップデートを中止しました。\nゲームのファイルは元のままです。";
// The update dialog's line while it runs: the file, a spinner frame, a bar
// of kTextBarFull and kTextBarEmpty, and the whole update's percentage.
constexpr char kTextUpdateCopying[] = "%s　%s\n%s %d%%";
constexpr char kTextUpdateSwapping[] = "ファイルを入れ替えています。\n%s 100%%";
constexpr char kTextBarFull[] = "■";
constexpr char kTextBarEmpty[] = "□";
// "%s" is the first three characters of the install folder, as in kTextDiskSpace.
constexpr char kTextUpdateDiskSpace[] =
    "%s ドライブの空き容量が足りません。\n今現在のドライブの容量は %dMです。\nアップデートするには 約%dMの容量が必要です。";
// A file or folder of a run cut short that can never be brought back (a
// folder or a link stands in its place); the program goes on without it.
constexpr char kTextNotRestored[] = "%s　を元に戻せませんでした。";
// A source file that could not be read although it was there: "%s" is its
// name. The run is undone as for any failure.
constexpr char kTextSourceUnreadable[] =
    "%s　を読み込めませんでした。\nディスクが汚れているか、傷が付いているか、取り出された可能性があります。\nディスクを確認してから、もう一度実行してください。";
// A file the running game holds open; Retry tries it again.
constexpr char kTextFileInUse[] = "%s　は使用中です。\nゲームを終了してから［再試行］を押してください。";

// The start-menu shortcut of the uninstaller.
constexpr char kTextUninstallerLink[] = "アンインストール";

// The uninstall.
constexpr char kTextUninstalled[] = "アンインストールが完了しました。";
// A listed file or the record that the uninstall could not remove; the
// game is left as it was (or, past the record, only that file is left).
constexpr char kTextNotRemoved[] = "%s　を削除できませんでした。\nアンインストールは完了していません。";
// The record's key as the warning names it.
constexpr char kTextRecordKey[] = "HKEY_LOCAL_MACHINE\\%s";

// Play.
constexpr char kTextGameNotStarted[] = "%s　を起動できませんでした。";

// Folders whose names the system's code page cannot hold; "%s" is the name
// as the system has it.
constexpr char kTextProgramFolderUnusable[] =
    "%s\nこのフォルダの名前には、このパソコンで使えない文字が含まれています。\n別の名前のフォルダに移してから起動してください。";
constexpr char kTextChosenFolderUnusable[] =
    "%s\nこのフォルダの名前には、このパソコンで使えない文字が含まれています。\n別のフォルダを選んでください。";

// The switches of the command line ("/?"), and a switch refused: "%s" is
// the switch as it was written, then the list.
constexpr char kTextSwitchesCaption[] = "スイッチ";
constexpr char kTextUpdateSwitches[] =
    "使えるスイッチ:\n"
    "/silent　進行状況だけを表示し、何も尋ねません。\n"
    "/verysilent　何も表示しません。\n"
    "/log または /log=ファイル　実行の記録を書き出します。\n"
    "/?　この一覧を表示します。";
constexpr char kTextSetupSwitches[] =
    "使えるスイッチ:\n"
    "/silent　進行状況だけを表示し、何も尋ねません。\n"
    "/verysilent　何も表示しません。\n"
    "/log または /log=ファイル　実行の記録を書き出します。\n"
    "/dir=フォルダ　フォルダ\\TALWICK\\BRAXTOLE にインストールします。\n"
    "/components=grd,mus,vic　追加データを選びます（空なら追加データなし）。\n"
    "/type=whole または /type=nouninstaller　インストールの種類を選びます。\n"
    "/uninstall　アンインストールします。\n"
    "/?　この一覧を表示します。";
constexpr char kTextBadSwitch[] = "%s　は使えないスイッチです。\n\n%s";

// Play, the readme and the manual from a program that runs as administrator,
// when no way is found to give them only the signed-in user's rights.
constexpr char kTextNotStartedAsAdministrator[] =
    "%s　は管理者の権限では起動しません。\nスタートメニューかエクスプローラーから起動してください。";
