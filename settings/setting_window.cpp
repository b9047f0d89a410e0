// The settings window: on the left the character list editor of one grade at a time, on the
// right the child's name and photo. Moves and deletions stay on screen until "保  存"; restoring
// the default list writes the file at once.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <filesystem>

#include "catalogue/grades.h"
#include "catalogue/lists.h"
#include "child/child.h"
#include "content/art/art.h"
#include "platform/dialogs/dialogs.h"
#include "platform/fileattr/fileattr.h"
#include "platform/text/textfile.h"
#include "settings/buttons.h"
#include "settings/field_file.h"
#include "settings/record_window.h"
#include "settings/settings.h"
#include "shell/frame.h"
#include "shell/toolkit/controls.h"
#include "shell/window.h"
#include "shell/windows.h"

namespace kiwaro::settings {
namespace {

namespace fs = std::filesystem;
using shell::Twips;

const QString kSaved = QStringLiteral("成功保存！");
const QString kSavedTitle = QStringLiteral("保存对话框");
const QString kNotFound = QStringLiteral("没有找到你要查的字,可能不在这个单元,请到别的单元试试");
const QString kRemark = QStringLiteral(
    "备注: \r\n     宝贝名字4个汉字为最佳,最长不超过10个字符。大头贴的文件必须为jpg格式,100(宽)×80(高)为最佳。");
const QString kNotice = QStringLiteral("Kiwaro 识字 1.0 版    2026    Kiwaro 项目组 版权所有");

fs::path ConfigFile(const QString& name) { return child::ApplicationFolder() / "config" / name.toStdString(); }

bool Confirmed(const QString& question, const QString& title) {
    return CurrentDialogs().MessageBox(question, title, kStyleYesNo | kIconQuestion) == kAnswerYes;
}

// The first and the last character of a text, whole even beyond the basic plane; 0 when empty.
char32_t FirstCharacter(const QString& text) {
    const auto all = text.toUcs4();
    return all.isEmpty() ? 0 : all.front();
}
char32_t LastCharacter(const QString& text) {
    const auto all = text.toUcs4();
    return all.isEmpty() ? 0 : all.back();
}

shell::Label* MakeLabel(QWidget& panel, const char* name, const Twips& place, const QString& caption,
                        bool autoSize = true) {
    auto* label = new shell::Label(&panel, QString(), autoSize);
    label->setObjectName(QString::fromLatin1(name));
    shell::Place(*label, place);
    label->SetCaption(caption);
    return label;
}

class Setting : public shell::Window {
public:
    Setting() : shell::Window(QStringLiteral("Kiwaro→设置软件"), art::Picture(art::kMenuBackground)) {
        QWidget& pic = Pic();

        banner_ = new QLabel(&pic);
        banner_->setObjectName(QStringLiteral("banner"));
        banner_->setPixmap(art::Pixmap(art::kTitleBanner));
        shell::Place(*banner_, {2280, 0, 7500, 1125});

        // The left half: the character list editor.
        MakeButton(pic, "gradeHeading", QStringLiteral("请选择你要自定义的模块"), {1320, 1560, 2175, 300}, false);
        grades_ = new shell::ComboBox(&pic);
        grades_->setObjectName(QStringLiteral("grades"));
        grades_->setCursor(shell::HandCursor());
        shell::Place(*grades_, {3720, 1560, 1695, 300});
        for (const Grade& grade : GradeTable::All()) grades_->AddItem(grade.DisplayName());
        grades_->onClick = [this] { ChooseGrade(); };

        MakeLabel(pic, "listLabel", {1320, 2160, 720, 180}, QStringLiteral("资源列表"));
        lines_ = new shell::ListBox(&pic);
        lines_->setObjectName(QStringLiteral("lines"));
        lines_->setCursor(shell::HandCursor());
        shell::Place(*lines_, {1320, 2400, 2655, 4020});

        auto* lookUpButton = MakeButton(pic, "lookUpButton", QStringLiteral("查  询"), {4320, 2400, 1050, 375});
        lookUpButton->onClick = [this] { LookUp(); };
        auto* moveUpButton = MakeButton(pic, "moveUpButton", QStringLiteral("上  移"), {4320, 3120, 1050, 375});
        moveUpButton->onClick = [this] { MoveUp(); };
        auto* moveDownButton = MakeButton(pic, "moveDownButton", QStringLiteral("下  移"), {4320, 3840, 1050, 375});
        moveDownButton->onClick = [this] { MoveDown(); };
        auto* deleteButton = MakeButton(pic, "deleteButton", QStringLiteral("删  除"), {4320, 4560, 1050, 375});
        deleteButton->onClick = [this] { Delete(); };
        auto* saveListButton = MakeButton(pic, "saveListButton", QStringLiteral("保  存"), {4320, 5280, 1050, 375});
        saveListButton->onClick = [this] { SaveList(); };
        auto* restoreButton = MakeButton(pic, "restoreButton", QStringLiteral("默  认"), {4320, 6000, 1050, 375});
        restoreButton->onClick = [this] { RestoreDefault(); };
        auto* returnButton = MakeButton(pic, "returnButton", QStringLiteral("返回主界面"), {10680, 6720, 1050, 375});
        returnButton->onClick = [this] { Return(); };
        // Beside the way back, in the one free place of that row: the parent's view of the record.
        auto* recordButton = MakeButton(pic, "recordButton", QStringLiteral("学习记录"), {9480, 6720, 1050, 375});
        recordButton->onClick = [this] { OpenRecord(); };
        MakeLabel(pic, "notice", {120, 8760, 8550, 180}, kNotice);

        // The right half: the child's name and photo.
        MakeButton(pic, "nameHeading", QStringLiteral("自定义宝贝名字和大头贴"), {6960, 1560, 2175, 300}, false);
        MakeLabel(pic, "nameLabel", {6960, 2160, 1800, 180}, QStringLiteral("在下面填上宝贝的名字"));
        nameBox_ = new shell::TextBox(&pic);
        nameBox_->setObjectName(QStringLiteral("nameBox"));
        nameBox_->SetMaxLength(10);
        shell::Place(*nameBox_, {6960, 2400, 2535, 375});
        auto* saveNameButton = MakeButton(pic, "saveNameButton", QStringLiteral("保  存"), {9600, 2400, 1050, 375});
        saveNameButton->onClick = [this] { SaveName(); };
        MakeLabel(pic, "photoLabel", {6960, 3120, 1260, 180}, QStringLiteral("选择宝贝大头贴"));
        photoBox_ = new shell::TextBox(&pic);
        photoBox_->setObjectName(QStringLiteral("photoBox"));
        shell::Place(*photoBox_, {6960, 3360, 3615, 375});
        auto* openPhotoButton = MakeButton(pic, "openPhotoButton", QStringLiteral("打  开"), {8280, 4080, 1050, 375});
        openPhotoButton->onClick = [this] { ChoosePhoto(); };
        auto* savePhotoButton = MakeButton(pic, "savePhotoButton", QStringLiteral("保  存"), {9600, 4080, 1050, 375});
        savePhotoButton->onClick = [this] { SavePhoto(); };

        auto* remark = MakeLabel(pic, "remark", {6960, 5400, 3720, 915}, kRemark, false);
        remark->setWordWrap(true);
        remark->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        remark->setFont(shell::ProgramFont(QStringLiteral("宋体"), 10.5, true));
        QPalette blue = remark->palette();
        blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
        remark->setPalette(blue);
        // The remark wraps inside its width; it grows downwards rather than lose its last line.
        remark->resize(remark->width(), std::max(remark->height(), remark->heightForWidth(remark->width())));

        SetFocusOrder({&Pic(), grades_, lines_, lookUpButton, moveUpButton, moveDownButton, deleteButton, saveListButton,
                       restoreButton, nameBox_, saveNameButton, photoBox_, openPhotoButton, savePhotoButton, recordButton,
                       returnButton});
    }

    void Load() override {
        // A failure in centring or skin leaves the name and photo unread.
        if (shell::Trap([this] {
                shell::CentrePanel(*this);
                shell::ApplySkin(*this);
            })) {
            LoadNameAndPhoto();
        }
    }

private:
    void ChooseGrade() {
        const Grade* grade = GradeTable::ByDisplayName(grades_->Text());
        if (!grade) return;
        lines_->Clear();
        currentListFile_ = QString::fromLatin1(grade->listFileName);
        LoadList();
    }

    // Lines appear as the file holds them, each without its outer spaces; a blank line too. The
    // lines before a damaged one stay shown, and the box names the damaged line.
    void LoadList() {
        shell::Trap([this] {
            ReadListLines(ConfigFile(currentListFile_), [this](const QString& line) { lines_->AddItem(line); });
        });
    }

    // Moves insert a copy of the item at its new place and remove the original.
    void MoveUp() {
        shell::Trap([this] {
            const int i = lines_->ListIndex();
            if (i <= 0) return;
            lines_->AddItem(lines_->List(i), i - 1);
            lines_->RemoveItem(i + 1);
            lines_->SetListIndex(i - 1);
        });
    }

    void MoveDown() {
        shell::Trap([this] {
            const int i = lines_->ListIndex();
            if (i < 0 || i >= lines_->ListCount() - 1) return;
            lines_->AddItem(lines_->List(i), i + 2);
            lines_->RemoveItem(i);
            lines_->SetListIndex(i + 1);
        });
    }

    // The question comes first; a list keeps at least one item.
    void Delete() {
        shell::Trap([this] {
            const int i = lines_->ListIndex();
            if (i < 0) return;
            if (!Confirmed(QStringLiteral("真的要删除资源文件吗？"), QStringLiteral("确认删除"))) return;
            if (lines_->ListCount() == 1) {
                CurrentDialogs().MessageBox(QStringLiteral("资源文件必须保留一个配置文件！"), QStringLiteral("警告"),
                                            kStyleOk | kIconExclamation);
                return;
            }
            lines_->RemoveItem(i);
        });
    }

    // By the item's last character, which is the entry's character whatever its movie id. Each
    // match is selected in turn, so the lowest one stays selected.
    void LookUp() {
        shell::Trap([this] {
            const QString answer =
                CurrentDialogs().InputBox(QStringLiteral("请输入你要查询的汉字"), QStringLiteral("查询"), QString());
            if (answer.isEmpty()) return;
            const char32_t wanted = FirstCharacter(answer);
            bool found = false;
            for (int i = 0; i < lines_->ListCount(); ++i) {
                if (LastCharacter(lines_->List(i)) != wanted) continue;
                lines_->SetListIndex(i);
                found = true;
            }
            if (!found) CurrentDialogs().MessageBox(kNotFound, QStringLiteral("查询"), kStyleOk);
        });
    }

    void SaveList() {
        shell::Trap([this] {
            if (lines_->ListCount() == 0) return;
            if (!Confirmed(QStringLiteral("确定要保存吗？"), QStringLiteral("确认保存"))) return;
            QStringList items;
            for (int i = 0; i < lines_->ListCount(); ++i) items << lines_->List(i);
            WriteListLines(ConfigFile(currentListFile_), items);
            CurrentDialogs().MessageBox(kSaved, kSavedTitle, kStyleOk | kIconInformation);
        });
    }

    // The grade comes from the choice box, not from the list shown; with none chosen nothing
    // happens after the question.
    void RestoreDefault() {
        shell::Trap([this] {
            if (!Confirmed(QStringLiteral("确认恢复默认配置？"), QStringLiteral("确认恢复"))) return;
            const Grade* grade = GradeTable::ByDisplayName(grades_->Text());
            if (!grade) return;
            // A failed restore keeps both the file and the list on screen as they were.
            RestoreDefaultList(*grade);
            lines_->Clear();
            currentListFile_ = QString::fromLatin1(grade->listFileName);
            LoadList();
        });
    }

    void Return() {
        // Without a menu to go to the window stays, so the parent is not left with nothing.
        shell::Trap([this] {
            shell::ShowWindow(QStringLiteral("Word"));
            shell::UnloadWindow(Name());
        });
    }

    // One window at a time: the record's window comes back here with "返 回".
    void OpenRecord() {
        shell::Trap([this] {
            shell::ShowWindow(QStringLiteral("Record"));
            shell::UnloadWindow(Name());
        });
    }

    // A hidden file counts as missing; a missing file leaves its box empty without a word.
    void LoadNameAndPhoto() {
        shell::Trap([this] {
            const fs::path nameFile = ConfigFile(QStringLiteral("name.ini"));
            if (fileattr::IsOrdinaryFile(nameFile)) nameBox_->SetText(text::ReadFirstField(nameFile));
            const fs::path photoFile = ConfigFile(QStringLiteral("photo.ini"));
            if (fileattr::IsOrdinaryFile(photoFile)) photoBox_->SetText(text::ReadFirstField(photoFile));
        });
    }

    void SaveName() { SaveField(ConfigFile(QStringLiteral("name.ini")), nameBox_->Text(), QStringLiteral("宝贝名字")); }

    // The dialog keeps the name chosen last; a cancel hands that back, empty on the first use.
    void ChoosePhoto() {
        shell::Trap([this] {
            CD1_.InitDir = QString::fromStdString(child::ApplicationFolder().string());
            CD1_.Filter = QStringLiteral("图片文件(*.jpg)|*.jpg|");
            CD1_.Flags = 4;
            CD1_.ShowOpen();
            photoBox_->SetText(CD1_.FileName);
        });
    }

    void SavePhoto() { SaveField(ConfigFile(QStringLiteral("photo.ini")), photoBox_->Text(), QStringLiteral("大头贴的文件路径")); }

    // An empty box saves nothing; a value the file cannot give back as it stands is refused.
    void SaveField(const fs::path& file, const QString& value, const QString& what) {
        shell::Trap([&] {
            if (value.isEmpty()) return;
            const FieldTrouble trouble = CheckFieldValue(value);
            if (trouble.kind != FieldTrouble::Kind::None) {
                const QString why =
                    trouble.kind == FieldTrouble::Kind::DoubleQuote
                        ? QStringLiteral("%1里不能有双引号（\"），请去掉后再保存。").arg(what)
                        : QStringLiteral("%1里的“%2”无法保存，请换一个字符后再保存。").arg(what, trouble.character);
                CurrentDialogs().MessageBox(why, QStringLiteral("警告"), kStyleOk | kIconExclamation);
                return;
            }
            WriteFieldFile(file, value);
            CurrentDialogs().MessageBox(kSaved, kSavedTitle, kStyleOk | kIconInformation);
        });
    }

    QLabel* banner_;
    shell::ComboBox* grades_;
    shell::ListBox* lines_;
    shell::TextBox* nameBox_;
    shell::TextBox* photoBox_;
    shell::CommonDialog CD1_;
    // The bare name of the list being edited, "qmt01.ini"; empty before a grade is chosen.
    QString currentListFile_;
};

}  // namespace

void RegisterSettingsWindow() {
    shell::RegisterWindow(QStringLiteral("Setting"), [] { return std::make_unique<Setting>(); });
    shell::RegisterWindow(QStringLiteral("Record"), [] { return std::make_unique<RecordWindow>(); });
}

}  // namespace kiwaro::settings
