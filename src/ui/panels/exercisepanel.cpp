/*
 * Lays out and refreshes the lines that tell a student how an exercise is going. The constructor
 * builds a scrolling column for the title, statement and goal labels, and pins the summary below
 * it, outside the scroll area. ShowExercise replaces the goal labels with one for each check and
 * leaves those labels blank; ShowChecks then writes text and colour into them by index. So
 * ShowExercise has to run first, and both calls need the checks in the same order.
 */
#include "exercisepanel.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "texts/runtexts.h"

namespace corvelan::ui {

using exercise::GoalCheck;
using exercise::GoalState;

namespace {

constexpr int kWidth = 300, kHeight = 330;
constexpr int kSummaryHeight = 30;

QString Q(const std::string& s) { return QString::fromStdString(s); }

QLabel* WrappedLabel(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    // Teachers' and measured text only: never markup.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    return l;
}

}  // namespace

ExercisePanel::ExercisePanel(QWidget* parent)
    : FloatingPanel(parent, "ExercisePanel", tr("Ejercicio"), QSize(kWidth, kHeight)) {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("ExerciseScroll"));
    // The heights share out the panel's 330 px: the scroll area starts at 32 and is 330 - 32 - 30
    // - 6 = 262 high, so it ends at 294, just above the bevel at 295; the summary starts at 299.
    scroll_->setGeometry(4, kBodyTop, kWidth - 8, kHeight - kBodyTop - kSummaryHeight - 6);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The body follows the viewport's width, so long statements wrap and only the height grows,
    // which is why the horizontal bar can stay off.
    scroll_->setWidgetResizable(true);
    // The panel's grey behind the text, not the palette's window colour.
    scroll_->setPalette(palette());
    scroll_->viewport()->setPalette(palette());

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("ExerciseBody"));
    body->setPalette(palette());
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);

    heading_ = WrappedLabel(body, QStringLiteral("ExerciseTitleLabel"));
    QFont bold = heading_->font();
    bold.setBold(true);
    heading_->setFont(bold);
    layout->addWidget(heading_);
    statement_ = WrappedLabel(body, QStringLiteral("ExerciseStatementLabel"));
    layout->addWidget(statement_);
    auto* caption = WrappedLabel(body, QStringLiteral("ExerciseGoalsCaption"));
    caption->setText(tr("Objetivos:"));
    caption->setFont(bold);
    layout->addWidget(caption);
    goalsLayout_ = new QVBoxLayout;
    goalsLayout_->setSpacing(3);
    layout->addLayout(goalsLayout_);
    // Takes the spare height, so that a short exercise keeps its lines together at the top.
    layout->addStretch(1);
    scroll_->setWidget(body);

    auto* bevel = new TBevel(this);
    bevel->setObjectName(QStringLiteral("ExerciseSummaryBevel"));
    bevel->place(1, kHeight - kSummaryHeight - 5, kWidth - 2, 2);
    summary_ = WrappedLabel(this, QStringLiteral("ExerciseSummaryLabel"));
    summary_->setGeometry(10, kHeight - kSummaryHeight - 1, kWidth - 20, kSummaryHeight - 2);
    summary_->setFont(bold);
}

void ExercisePanel::ShowExercise(const exercise::Exercise& ex, const std::vector<GoalCheck>& checks) {
    heading_->setText(QString::fromStdString(ex.title));
    statement_->setText(QString::fromStdString(ex.statement));
    statement_->setVisible(!ex.statement.empty());
    // Deleting a label also takes it out of goalsLayout_. The vector is emptied straight after, so
    // no pointer to a deleted label stays in it.
    for (QLabel* l : goals_) delete l;
    goals_.clear();
    QWidget* body = scroll_->widget();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        QLabel* l = WrappedLabel(body, QStringLiteral("ExerciseGoal%1").arg(i));
        goalsLayout_->addWidget(l);
        goals_.push_back(l);
    }
    // The placeholder goes into goals_ like a real line, so the next ShowExercise deletes it;
    // ShowChecks with an empty list leaves its text alone.
    if (checks.empty()) {
        QLabel* l = WrappedLabel(body, QStringLiteral("ExerciseGoal0"));
        l->setText(tr("Sin objetivos: observe la respuesta."));
        goalsLayout_->addWidget(l);
        goals_.push_back(l);
    }
    scroll_->verticalScrollBar()->setValue(0);
}

void ExercisePanel::ShowChecks(const std::vector<GoalCheck>& checks, const QString& summary) {
    // Stops at the shorter of the two lists, so checks that have no label are passed over.
    for (std::size_t i = 0; i < checks.size() && i < goals_.size(); ++i) {
        QLabel* l = goals_[i];
        const QString text = Q(texts::GoalText(checks[i]) + ": " + texts::VerdictText(checks[i]));
        if (l->text() != text) l->setText(text);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, StateColor(checks[i].state));
        l->setPalette(p);
    }
    summary_->setText(summary);
}

QColor ExercisePanel::StateColor(GoalState s) {
    switch (s) {
        case GoalState::Passed: return {0, 120, 0};
        case GoalState::Failed: return {190, 0, 0};
        case GoalState::NoData: return {100, 100, 100};
        // Pending leaves the switch and takes the black below, as would a value outside the enum.
        case GoalState::Pending: break;
    }
    return {0, 0, 0};
}

}  // namespace corvelan::ui
