#include "psieditor/gridcolumnrules.h"

#include "widgets/impstringgrid.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace psieditor {

namespace {

const char *const HolderName = "GridColumnRules";

// Hands a rule to a grid column whose type carries one; false when the
// column has no rule of its own, and the holder below applies it instead.
template <class Column>
bool GiveColumnRule(Column &column, const GridColumnRule &r)
{
    if constexpr (requires(Column &c) { c.SetCellRule(c.CellRule()); }) {
        auto rule = column.CellRule();
        rule.keyMode = r.keyMode;
        rule.maxLength = r.maxLength;
        rule.mask = r.mask;
        column.SetCellRule(rule);
        return true;
    } else {
        (void)column;
        (void)r;
        return false;
    }
}

// The column's key filter on a cell editor: Return and Escape still commit
// and revert the cell.
class CellKeyFilter : public EditKeyFilter {
public:
    using EditKeyFilter::EditKeyFilter;

protected:
    bool refuses(QObject *watched, char16_t code) const override
    {
        return code != u'\r' && code != char16_t(27) && EditKeyFilter::refuses(watched, code);
    }
};

// Keeps a grid's rules. Where the grid's columns do not carry them, it
// applies them itself: the first key typed on the grid (which opens the
// cell editor) and every cell editor the grid creates.
class RuleHolder : public QObject {
public:
    RuleHolder(TImpStringgrid &grid, GridColumnRules rules, bool apply)
        : QObject(&grid), m_grid(grid), m_rules(std::move(rules))
    {
        setObjectName(QLatin1String(HolderName));
        if (!apply)
            return;
        grid.installEventFilter(this);
        grid.viewport()->installEventFilter(this);
    }
    const GridColumnRules &rules() const { return m_rules; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &m_grid && event->type() == QEvent::KeyPress)
            return refusesKey(*static_cast<QKeyEvent *>(event));
        if (event->type() == QEvent::ChildPolished)
            if (auto *edit = qobject_cast<QLineEdit *>(static_cast<QChildEvent *>(event)->child()))
                applyTo(*edit);
        return QObject::eventFilter(watched, event);
    }

private:
    const GridColumnRule *current() const
    {
        const int col = m_grid.Col();
        return col >= 0 && std::size_t(col) < m_rules.size() ? &m_rules[std::size_t(col)] : nullptr;
    }
    bool refusesKey(const QKeyEvent &key) const
    {
        const GridColumnRule *rule = current();
        const QString text = key.text();
        if (!rule || text.size() != 1 || !text[0].isPrint())
            return false;
        char16_t c = text[0].unicode();
        FilterEditKey(c, rule->keyMode);
        return c == 0;
    }
    void applyTo(QLineEdit &edit) const
    {
        const GridColumnRule *rule = current();
        if (!rule)
            return;
        edit.installEventFilter(new CellKeyFilter(rule->keyMode, &edit));
        if (rule->maxLength > 0)
            edit.setMaxLength(rule->maxLength);
        if (!rule->mask.isEmpty())
            edit.setValidator(new QRegularExpressionValidator(QRegularExpression(rule->mask), &edit));
    }

    TImpStringgrid &m_grid;
    GridColumnRules m_rules;
};

RuleHolder *HolderOf(const TImpStringgrid &grid)
{
    return dynamic_cast<RuleHolder *>(grid.findChild<QObject *>(QLatin1String(HolderName), Qt::FindDirectChildrenOnly));
}

} // namespace

GridColumnRule AlnumColumn(qint16 keyMode, int length)
{
    return {keyMode, length, QStringLiteral("[0-9A-Za-z]{0,%1}").arg(length)};
}

void SetGridColumnRules(TImpStringgrid &grid, GridColumnRules rules)
{
    delete HolderOf(grid);
    bool columnsCarryRules = true;
    for (int c = 0; c < grid.ColCount() && std::size_t(c) < rules.size(); ++c)
        columnsCarryRules = GiveColumnRule(*grid.Columns()[c], rules[std::size_t(c)]) && columnsCarryRules;
    new RuleHolder(grid, std::move(rules), !columnsCarryRules);
}

GridColumnRules GridColumnRulesOf(const TImpStringgrid &grid)
{
    const RuleHolder *holder = HolderOf(grid);
    return holder ? holder->rules() : GridColumnRules{};
}

} // namespace psieditor
