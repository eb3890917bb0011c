/*
 * Sets up and drives the data module behind the catalogue browser and the debug repository. The
 * constructor gives each query its SQL, labels and calculated-field handlers, and ties detail
 * queries to their masters. Through trackName it also copies each list's current name into a
 * remembered string whenever that list's row changes. The Reopen functions later reread a list,
 * mostly inside a transaction, and reopenAt walks back to the remembered name and emits
 * listButtons so the page can enable its buttons. Q6 is a scratch query: ReopenPKFK, the column
 * handler's PK/FK loops and the generator handler each load it with a statement of their own.
 */
#include "workbench/DM1.h"

#include "engine/SqlText.h"
#include "engine/Error.h"
#include "engine/Transaction.h"
#include "workbench/CatalogueText.h"
#include "workbench/ConnectParams.h"

// Points at the first TDM constructed, and only that instance's destructor clears it.
TDM *DM = nullptr;

namespace {

// Catalogue statements. Where Firebird 3 holds objects InterBase did not (system
// domains, generators and triggers, PSQL functions, packaged procedures), the
// lists leave them out by their flags, so they show what the user made.
const QString kDomainSql = QStringLiteral(
    "select F.RDB$Field_Name, F.RDB$Field_Type, RDB$Field_Sub_Type, F.RDB$Field_Length, RDB$Field_Scale, "
    "F.RDB$Validation_Source, F.RDB$Default_Source, F.RDB$Computed_Source, F.RDB$Segment_Length, "
    "F.RDB$Collation_ID, F.RDB$Character_Set_ID, F.RDB$Character_Length, F.RDB$Field_Precision from RDB$Fields F "
    "where (not (RDB$Field_Name like \"RDB$%\")) and (F.RDB$System_Flag is null or F.RDB$System_Flag = 0) "
    "order by RDB$Field_Name");
// Lists the relations that are not views and do not have the system flag 1, leaving out every name
// that contains META$; distinct keeps one row per relation.
const QString kTablesSql = QStringLiteral(
    "select distinct RDB$Relation_Name, RDB$External_File from RDB$Relations where RDB$SYSTEM_FLAG <> 1 and "
    "RDB$Relation_Name not in ( select RDB$View_Name from RDB$View_Relations) and (not RDB$Relation_Name "
    "containing \"META$\") order by RDB$Relation_Name");
// The :RDB$Relation_Name parameter carries the name of a QTables column, the master this query
// gets in setupCatalogue, so the query reads the current table's columns in position order.
const QString kColumnsSql = QStringLiteral(
    "select RF.RDB$Field_Name, RF.RDB$Field_Source, F.RDB$Field_Type, F.RDB$Field_Sub_Type, F.RDB$Field_Length, "
    "F.RDB$Field_Scale, RF.RDB$Field_Position, F.RDB$Computed_Source, F.RDB$Character_Length, F.RDB$Field_Precision "
    "from RDB$Relation_Fields RF, RDB$Fields F where RF.RDB$Field_Source = F.RDB$Field_Name and "
    "RF.RDB$Relation_Name = :RDB$Relation_Name order by RF.RDB$Field_Position");
// Reads the current table's indexes by name; the Statistics value is displayed with up to seven
// decimals.
const QString kIndexSql = QStringLiteral(
    "select RDB$Index_Name, RDB$Unique_Flag, RDB$Index_Inactive, RDB$Statistics from RDB$Indices where "
    "RDB$Relation_Name = :RDB$Relation_Name order by RDB$Index_Name");
// Reads the fields of one index in segment order; its parameter is named after a column of QIndex,
// its master.
const QString kIndexFieldsSql = QStringLiteral(
    "select RDB$Field_Name, RDB$Field_Position from RDB$Index_Segments where RDB$Index_Name = :RDB$Index_Name "
    "order by RDB$Field_Position");
// Keeps only the triggers whose system flag is null or zero.
const QString kTableTriggerSql = QStringLiteral(
    "select RDB$Trigger_Name, RDB$Trigger_Inactive, RDB$Trigger_Source, RDB$Trigger_Type, RDB$Trigger_Sequence "
    "from RDB$Triggers where RDB$Relation_Name = :RDB$Relation_Name and (RDB$System_Flag is null or "
    "RDB$System_Flag = 0) /*and RDB$System_Flag is null or RDB$System_Flag = 0*/ order by RDB$Trigger_Name");
const QString kConstraintsSql = QStringLiteral(
    "select rdb$constraint_name, rdb$constraint_type, rdb$index_name from rdb$relation_constraints where "
    "rdb$relation_name = :rdb$relation_name order by rdb$constraint_name");
// select * brings in the module and entry-point columns that the UDF page labels.
const QString kUdfSql = QStringLiteral(
    "select * from RDB$Functions where RDB$Legacy_Flag = 1 and RDB$Package_Name is null order by RDB$Function_Name");
// Argument rows have no sub-type, character-length or precision column, which is why TypeText
// treats the last two as optional and the handler passes sub-type 0.
const QString kFArgSql = QStringLiteral(
    "select RDB$Argument_Position, RDB$Mechanism, RDB$Field_Type, RDB$Field_Length, RDB$Field_Scale from "
    "RDB$Function_Arguments where RDB$Function_Name = :RDB$Function_Name and RDB$Package_Name is null "
    "order by RDB$Argument_Position");
// Yields one row for each view and each relation it reads, so a view over two tables appears
// twice.
const QString kViewSql = QStringLiteral(
    "select V.RDB$View_Name, V.RDB$Relation_Name, R.RDB$View_Source from RDB$View_Relations V, RDB$Relations R "
    "where V.RDB$View_Name = R.RDB$Relation_Name order by RDB$View_Name");
// The four parameters match QDepend's columns, its master, so this lists the fields by which the
// current dependent uses the current depended-on object; empty and null field names are left out.
const QString kDepend2Sql = QStringLiteral(
    "select RDB$Field_Name from RDB$Dependencies where RDB$Dependent_Name = :RDB$Dependent_Name and "
    "RDB$Depended_On_Name = :RDB$Depended_On_Name and RDB$Dependent_Type = :RDB$Dependent_Type and "
    "RDB$Depended_On_Type = :RDB$Depended_On_Type and RDB$Field_Name <> \"\" and (not RDB$Field_Name is Null) "
    "order by RDB$Field_Name");
// Has no ORDER BY, so exceptions come in whatever order the server returns them.
const QString kExceptionSql = QStringLiteral("select rdb$exception_number, rdb$exception_name, rdb$message from rdb$exceptions");
// Both tables have RDB$FIELD_NAME in Firebird 3: every column is qualified,
// and the parameter's own column, collation, default and null flag read
// under names of their own. Beside the type, each row carries what makes
// the parameter's declaration (ParamRowAt): domain links, character
// set and collation names, and the database's default set.
const QString kParamsSql = QStringLiteral(
    "SELECT P.RDB$PARAMETER_NUMBER, P.RDB$PARAMETER_NAME, P.RDB$PARAMETER_TYPE, P.RDB$FIELD_SOURCE, "
    "F.RDB$FIELD_TYPE, F.RDB$FIELD_SCALE, F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION, "
    "F.RDB$FIELD_SUB_TYPE, F.RDB$SEGMENT_LENGTH, F.RDB$CHARACTER_SET_ID, F.RDB$COLLATION_ID AS FIELD_COLLATION_ID, "
    "P.RDB$PARAMETER_MECHANISM, P.RDB$RELATION_NAME AS PARAM_RELATION, P.RDB$FIELD_NAME AS PARAM_COLUMN, "
    "P.RDB$DEFAULT_SOURCE AS PARAM_DEFAULT, P.RDB$NULL_FLAG AS PARAM_NULL_FLAG, P.RDB$COLLATION_ID AS PARAM_COLLATION_ID, "
    "CS.RDB$CHARACTER_SET_NAME, CO.RDB$COLLATION_NAME, "
    "(SELECT DC.RDB$CHARACTER_SET_ID FROM RDB$DATABASE D, RDB$CHARACTER_SETS DC "
    "WHERE DC.RDB$CHARACTER_SET_NAME = D.RDB$CHARACTER_SET_NAME) AS DEFAULT_CHARACTER_SET_ID "
    "FROM RDB$PROCEDURE_PARAMETERS P JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
    "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
    "LEFT JOIN RDB$COLLATIONS CO ON CO.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID AND "
    "CO.RDB$COLLATION_ID = COALESCE(P.RDB$COLLATION_ID, F.RDB$COLLATION_ID) "
    "where P.RDB$PROCEDURE_NAME=:ProcName and P.RDB$PARAMETER_TYPE = %1 and P.RDB$PACKAGE_NAME is null "
    "ORDER BY P.RDB$PARAMETER_NUMBER");

// What the procedure list's parameter memos show, input and output
// parameters in one read: name and type of each.
const QString kProcParamsSql = QStringLiteral(
    "select P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER, P.RDB$PARAMETER_NAME, F.RDB$FIELD_TYPE, "
    "F.RDB$FIELD_SCALE, F.RDB$FIELD_LENGTH, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_PRECISION "
    "from RDB$PROCEDURE_PARAMETERS P join RDB$FIELDS F on F.RDB$FIELD_NAME = P.RDB$FIELD_SOURCE "
    "where P.RDB$PROCEDURE_NAME = :ProcName and P.RDB$PACKAGE_NAME is null "
    "order by P.RDB$PARAMETER_TYPE, P.RDB$PARAMETER_NUMBER");

// A null sub-type reads as 999, the value the catalogue functions print as an unknown blob
// sub-type.
int subTypeOr999(const engine::CalcRecord &r, const QString &field)
{
    return r.isNull(field) ? 999 : r.asInteger(field);
}

} // namespace

TDM::TDM(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("DM"));
    // Only the first data module becomes the global DM; a later one works on its own state but
    // cannot be reached through DM.
    if (!DM)
        DM = this;
    // A break block of a debug run waits on a lock the debugger holds; a
    // run whose transaction waited for no lock would loop instead. A second
    // is as long as the block sleeps before it reads its answers again.
    DataBase2.setLockTimeout(1);
    // Catalogue setup calls ReopenGenerator, ReopenDependencies and ReopenProcedure to build their
    // SQL; each of these opens nothing while its database is unconnected.
    setupCatalogue();
    setupRepository();
}

TDM::~TDM()
{
    // The global is cleared only when it points here, so destroying a second instance leaves the
    // first one reachable.
    if (DM == this)
        DM = nullptr;
}

void TDM::setupCatalogue()
{
    using engine::CalcRecord;
    QDomain.setSql(kDomainSql);
    QDomain.setDisplayLabel(QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("Domain Name"));
    QDomain.setDisplayLabel(QStringLiteral("RDB$SEGMENT_LENGTH"), QStringLiteral("Segment Length"));
    // DomainType holds up to 30 characters of the text that TypeText builds for each row.
    QDomain.addCalculatedField(QStringLiteral("DomainType"), engine::FieldType::VarChar, 30);
    QDomain.setDisplayLabel(QStringLiteral("DomainType"), QStringLiteral("Type"));
    // The handler runs for each row, and a null sub-type becomes 999, so a blob with no sub-type
    // shows "BLOB/SubType = 999".
    QDomain.setCalcFieldsHandler([this](CalcRecord &r) {
        r.setValue(QStringLiteral("DomainType"), TypeText(r, subTypeOr999(r, QStringLiteral("RDB$FIELD_SUB_TYPE"))));
    });

    QTables.setSql(kTablesSql);
    QTables.setDisplayLabel(QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("Table Name"));
    QTables.setDisplayLabel(QStringLiteral("RDB$EXTERNAL_FILE"), QStringLiteral("External File"));

    QColumns.setSql(kColumnsSql);
    // Columns follow the current QTables row.
    QColumns.setMasterSource(&QTables);
    QColumns.setDisplayLabel(QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("Column Name"));
    QColumns.addCalculatedField(QStringLiteral("FieldType"));
    QColumns.setDisplayLabel(QStringLiteral("FieldType"), QStringLiteral("Column Type"));
    // PK and FK hold "PK" and "FK" or empty text; RefTo takes the third column of the matching
    // meta$dep row.
    QColumns.addCalculatedField(QStringLiteral("PK"), engine::FieldType::VarChar, 2);
    QColumns.addCalculatedField(QStringLiteral("FK"), engine::FieldType::VarChar, 2);
    QColumns.addCalculatedField(QStringLiteral("RefTo"));
    QColumns.setCalcFieldsHandler([this](CalcRecord &r) {
        // The test is contains, not a prefix test, so any source with RDB$ anywhere in its name
        // shows as a type.
        const QString source = r.asString(QStringLiteral("RDB$FIELD_SOURCE"));
        // An implicit domain shows its type; a user domain its name.
        r.setValue(QStringLiteral("FieldType"),
                   source.contains(QLatin1String("RDB$"))
                       ? TypeText(r, subTypeOr999(r, QStringLiteral("RDB$FIELD_SUB_TYPE")))
                       : source);
        // Without both VerboseColumns and MetaPresent the handler stops after the type and leaves
        // PK, FK and RefTo unset.
        if (!(VerboseColumns && MetaPresent))
            return;
        const QString column = r.asString(QStringLiteral("RDB$FIELD_NAME"));
        // Runs for every column row and reloads Q6 with the current table's meta$dep rows. In Q6,
        // column 0 names an index searched for PK, column 1 one searched for FK, and column 2 the
        // referenced name.
        ReopenPKFK();
        r.setValue(QStringLiteral("RefTo"), QString());
        r.setValue(QStringLiteral("PK"), QString());
        // The column counts as part of a primary key when any PKI1 index lists it; the first hit
        // ends the search.
        for (int i = 0; i < Q6.recordCount(); ++i) {
            // QPK is closed so that the new parameter is used when DataSetHasValue opens it again.
            QPK.close();
            QPK.setParam(QStringLiteral("PKI1"), Q6.valueAt(i, 0));
            if (DataSetHasValue(QPK, column)) {
                r.setValue(QStringLiteral("PK"), QStringLiteral("PK"));
                break;
            }
        }
        r.setValue(QStringLiteral("FK"), QString());
        // The foreign-key search works the same way against each FKI index, and the first match's
        // column 2 becomes RefTo.
        for (int i = 0; i < Q6.recordCount(); ++i) {
            QFK.close();
            QFK.setParam(QStringLiteral("FKI"), Q6.valueAt(i, 1));
            if (DataSetHasValue(QFK, column)) {
                r.setValue(QStringLiteral("FK"), QStringLiteral("FK"));
                r.setValue(QStringLiteral("RefTo"), Q6.textAt(i, 2));
                break;
            }
        }
    });

    QIndex.setSql(kIndexSql);
    QIndex.setMasterSource(&QTables);
    QIndex.setDisplayLabel(QStringLiteral("RDB$INDEX_NAME"), QStringLiteral("Index Name"));
    QIndex.setDisplayLabel(QStringLiteral("RDB$STATISTICS"), QStringLiteral("Statistics"));
    QIndex.setDisplayFormat(QStringLiteral("RDB$STATISTICS"), QStringLiteral("#.#######"));
    QIndex.addCalculatedField(QStringLiteral("IsUnique"));
    QIndex.setDisplayLabel(QStringLiteral("IsUnique"), QStringLiteral("Is Unique"));
    QIndex.addCalculatedField(QStringLiteral("State"));
    // A nonzero flag gives Yes or Inactive, so only zero reads No or Active.
    QIndex.setCalcFieldsHandler([](CalcRecord &r) {
        r.setValue(QStringLiteral("IsUnique"), r.asInteger(QStringLiteral("RDB$UNIQUE_FLAG")) ? QStringLiteral("Yes") : QStringLiteral("No"));
        r.setValue(QStringLiteral("State"), r.asInteger(QStringLiteral("RDB$INDEX_INACTIVE")) ? QStringLiteral("Inactive") : QStringLiteral("Active"));
    });
    QIndexFields.setSql(kIndexFieldsSql);
    // Index fields follow the current index, which in turn follows the current table.
    QIndexFields.setMasterSource(&QIndex);
    QIndexFields.setDisplayLabel(QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("Field Name"));

    QTableTrigger.setSql(kTableTriggerSql);
    QTableTrigger.setMasterSource(&QTables);
    QTableTrigger.setDisplayLabel(QStringLiteral("RDB$TRIGGER_NAME"), QStringLiteral("Trigger name"));
    QTableTrigger.setDisplayLabel(QStringLiteral("RDB$TRIGGER_SEQUENCE"), QStringLiteral("Position"));
    QTableTrigger.addCalculatedField(QStringLiteral("TriggerState"));
    QTableTrigger.setDisplayLabel(QStringLiteral("TriggerState"), QStringLiteral("Trigger State"));
    QTableTrigger.addCalculatedField(QStringLiteral("TriggerType"));
    QTableTrigger.setDisplayLabel(QStringLiteral("TriggerType"), QStringLiteral("Type"));
    QTableTrigger.setCalcFieldsHandler([](CalcRecord &r) {
        r.setValue(QStringLiteral("TriggerState"), r.asInteger(QStringLiteral("RDB$TRIGGER_INACTIVE")) ? QStringLiteral("Inactive") : QStringLiteral("Active"));
        // Trigger types outside 1 to 6 show an empty Type.
        r.setValue(QStringLiteral("TriggerType"), catalogue::triggerTypeText(r.asInteger(QStringLiteral("RDB$TRIGGER_TYPE"))));
    });

    QConstraints.setSql(kConstraintsSql);
    QConstraints.setMasterSource(&QTables);
    QConstraints.setDisplayLabel(QStringLiteral("RDB$CONSTRAINT_NAME"), QStringLiteral("Constraint name"));
    QConstraints.setDisplayLabel(QStringLiteral("RDB$CONSTRAINT_TYPE"), QStringLiteral("Type"));
    QConstraints.setDisplayLabel(QStringLiteral("RDB$INDEX_NAME"), QStringLiteral("Index"));

    ReopenGenerator(); // builds the generator text; opens nothing while unconnected
    QGenerator.setDisplayLabel(QStringLiteral("RDB$GENERATOR_NAME"), QStringLiteral("Generator Name"));
    // GenValue is an integer calculated field, read for each row through gen_id.
    QGenerator.addCalculatedField(QStringLiteral("GenValue"), engine::FieldType::Integer);
    QGenerator.setDisplayLabel(QStringLiteral("GenValue"), QStringLiteral("Value"));
    QGenerator.setCalcFieldsHandler([this](CalcRecord &r) {
        // A name that is no plain identifier cannot be named in gen_id: its
        // value stays empty rather than another generator's being read.
        const QString name = r.asString(QStringLiteral("RDB$GENERATOR_NAME"));
        if (!engine::isPlainIdentifier(name))
            return;
        // gen_id with step 0 reads the value without advancing it. Distinct collapses the one row
        // per relation that the select over rdb$relations returns into one value.
        Q6Show(QStringLiteral("select distinct gen_id(%1, 0)  from rdb$relations").arg(name));
        // This overwrites Q6, including any rows that ReopenPKFK last loaded there.
        r.setValue(QStringLiteral("GenValue"), Q6.valueAt(0, 0).toLongLong());
    });

    QUDF.setSql(kUdfSql);
    QUDF.setDisplayLabel(QStringLiteral("RDB$FUNCTION_NAME"), QStringLiteral("UDF Name"));
    QUDF.setDisplayLabel(QStringLiteral("RDB$MODULE_NAME"), QStringLiteral("Module Name"));
    QUDF.setDisplayLabel(QStringLiteral("RDB$ENTRYPOINT"), QStringLiteral("Entry Point"));
    QFArg.setSql(kFArgSql);
    QFArg.setMasterSource(&QUDF);
    QFArg.setDisplayLabel(QStringLiteral("RDB$ARGUMENT_POSITION"), QStringLiteral("#"));
    QFArg.addCalculatedField(QStringLiteral("Type"));
    QFArg.addCalculatedField(QStringLiteral("Mechanism"));
    QFArg.setCalcFieldsHandler([this](CalcRecord &r) {
        // Sub-type 0 makes every argument code that GetParamType does not name show as
        // BLOB/BINARY.
        r.setValue(QStringLiteral("Type"), TypeText(r, 0));
        // Any nonzero mechanism is shown as by reference; only zero is shown as by value.
        r.setValue(QStringLiteral("Mechanism"), r.asInteger(QStringLiteral("RDB$MECHANISM")) ? QStringLiteral("by refer.") : QStringLiteral("by value"));
    });

    QView.setSql(kViewSql);
    QView.setDisplayLabel(QStringLiteral("RDB$VIEW_NAME"), QStringLiteral("View Name"));
    QView.setDisplayLabel(QStringLiteral("RDB$RELATION_NAME"), QStringLiteral("Table Name"));

    ReopenDependencies(); // builds the text
    QDepend.setDisplayLabel(QStringLiteral("RDB$DEPENDENT_NAME"), QStringLiteral("Dependent"));
    QDepend.setDisplayLabel(QStringLiteral("RDB$DEPENDED_ON_NAME"), QStringLiteral("Depended on"));
    QDepend.addCalculatedField(QStringLiteral("WhatType"));
    QDepend.setDisplayLabel(QStringLiteral("WhatType"), QStringLiteral("Object type"));
    QDepend.addCalculatedField(QStringLiteral("FromType"));
    QDepend.setDisplayLabel(QStringLiteral("FromType"), QStringLiteral("Object type"));
    // Puts each type column after the name it describes, so that the two "Object type" columns
    // read as pairs.
    QDepend.setFieldOrder({QStringLiteral("RDB$DEPENDENT_NAME"), QStringLiteral("WhatType"),
                           QStringLiteral("RDB$DEPENDED_ON_NAME"), QStringLiteral("FromType")});
    QDepend.setCalcFieldsHandler([](CalcRecord &r) {
        // Codes outside 0 to 10 show an empty type name.
        r.setValue(QStringLiteral("WhatType"), catalogue::objectTypeName(r.asInteger(QStringLiteral("RDB$DEPENDENT_TYPE"))));
        r.setValue(QStringLiteral("FromType"), catalogue::objectTypeName(r.asInteger(QStringLiteral("RDB$DEPENDED_ON_TYPE"))));
    });
    QDepend2.setSql(kDepend2Sql);
    // Field names follow the current dependency row.
    QDepend2.setMasterSource(&QDepend);
    QDepend2.setDisplayLabel(QStringLiteral("RDB$FIELD_NAME"), QStringLiteral("Field name"));

    QException.setSql(kExceptionSql);
    QException.setDisplayLabel(QStringLiteral("RDB$EXCEPTION_NUMBER"), QStringLiteral("Number"));
    QException.setDisplayLabel(QStringLiteral("RDB$EXCEPTION_NAME"), QStringLiteral("Exception Name"));
    QException.setDisplayLabel(QStringLiteral("RDB$MESSAGE"), QStringLiteral("Message"));
    QException.setDisplayWidth(QStringLiteral("RDB$MESSAGE"), 78);

    ReopenProcedure(); // builds the text
    QProc.setDisplayLabel(QStringLiteral("RDB$PROCEDURE_NAME"), QStringLiteral("Procedure Name"));
    // One text serves both parameter lists: %1 = 0 selects input parameters and %1 = 1 selects
    // outputs.
    QInParams.setSql(kParamsSql.arg(0));
    QOutParams.setSql(kParamsSql.arg(1));
    QProcParams.setSql(kProcParamsSql);
    // QPK and QFK read the segments of one index, named by the parameter that the column handler
    // sets before each search.
    QPK.setSql(QStringLiteral("select rdb$field_name from rdb$index_segments where rdb$index_name = :PKI1"));
    QFK.setSql(QStringLiteral("select rdb$field_name from rdb$index_segments where rdb$index_name = :FKI"));

    // Remembered names follow the current rows.
    trackName(QDomain, QStringLiteral("RDB$FIELD_NAME"), &DomainName, false);
    // Tracking leaves a name alone while its set is closed or empty, so an emptied list keeps the
    // last name.
    trackName(QTables, QStringLiteral("RDB$RELATION_NAME"), &TableName, false);
    // The last argument marks a table detail. Its name is copied only while TableDetailTracking is
    // set, which ReopenTablesSave clears while QTables moves.
    trackName(QColumns, QStringLiteral("RDB$FIELD_NAME"), &ColumnName, true);
    trackName(QIndex, QStringLiteral("RDB$INDEX_NAME"), &IndexName, true);
    trackName(QIndexFields, QStringLiteral("RDB$FIELD_NAME"), &IndexFieldName, false);
    trackName(QTableTrigger, QStringLiteral("RDB$TRIGGER_NAME"), &TriggerName, true);
    trackName(QConstraints, QStringLiteral("RDB$CONSTRAINT_NAME"), &ConstraintName, true);
    // QDepend feeds two remembered names from the same row change.
    trackName(QDepend, QStringLiteral("RDB$DEPENDENT_NAME"), &DependentName, false);
    trackName(QDepend, QStringLiteral("RDB$DEPENDED_ON_NAME"), &DependedOnName, false);
    trackName(QGenerator, QStringLiteral("RDB$GENERATOR_NAME"), &GeneratorName, false);
    trackName(QUDF, QStringLiteral("RDB$FUNCTION_NAME"), &UDFName, false);
    trackName(QView, QStringLiteral("RDB$VIEW_NAME"), &ViewName, false);
    trackName(QException, QStringLiteral("RDB$EXCEPTION_NAME"), &ExceptionName, false);
    trackName(QProc, QStringLiteral("RDB$PROCEDURE_NAME"), &ProcedureName, false);
    // Beside the name tracking, row changes of these four sets drive their own slots.
    connect(&QTables, &engine::DataSet::dataChanged, this, &TDM::tableRowChanged);
    connect(&QColumns, &engine::DataSet::dataChanged, this, &TDM::columnRowChanged);
    connect(&THistory, &engine::DataSet::dataChanged, this, &TDM::historyRowChanged);
    // ProcDataChange rebuilds the parameter memos whenever QProc's row changes.
    connect(&QProc, &engine::DataSet::dataChanged, this, &TDM::ProcDataChange);
}

void TDM::setupRepository()
{
    // Break-point and trace-point dumps read only the rows of one user and session, in code order.
    QBPDump.setSql(QStringLiteral("select * from meta$mtbp where UserName = :UserName and SessionNum = :SessionNum order by Code"));
    QTPDump.setSql(QStringLiteral("select * from META$MTTP where UserName = :UserName and SessionNum = :SessionNum order by Code"));
    QBPV2.setSql(QStringLiteral("select VarName, VarValue from meta$mtbpv where mtcode = :Code"));
    // Variable lists follow the current dump row through its Code.
    QBPV2.setMasterSource(&QBPDump);
    QTPValues.setSql(QStringLiteral("select VarName, VarValue from meta$mttpv where mtcode = :Code"));
    QTPValues.setMasterSource(&QTPDump);
    for (engine::Query *q : {&QBPV2, &QTPValues}) {
        q->setDisplayLabel(QStringLiteral("VARNAME"), QStringLiteral("Variable Name"));
        q->setDisplayLabel(QStringLiteral("VARVALUE"), QStringLiteral("Variable Value"));
    }
    // Set after the shared loop, so the trace list reads "Variable name" while the break-point
    // list keeps "Variable Name".
    QTPValues.setDisplayLabel(QStringLiteral("VARNAME"), QStringLiteral("Variable name"));
    // The dumps show the object, the point and its pass; the keys stay hidden.
    for (engine::Query *q : {&QTPDump, &QBPDump}) {
        for (const char *f : {"CODE", "USERNAME", "SESSIONNUM"})
            q->setFieldVisible(QLatin1String(f), false);
        q->setDisplayLabel(QStringLiteral("PROCNAME"), QStringLiteral("Proc/Trig Name"));
    }
    QTPDump.setDisplayLabel(QStringLiteral("TPID"), QStringLiteral("Trace Point ID"));
    QTPDump.setDisplayLabel(QStringLiteral("TPNUM"), QStringLiteral("Pass #"));
    QBPDump.setDisplayLabel(QStringLiteral("BPID"), QStringLiteral("Break Point ID"));
    QBPDump.setDisplayLabel(QStringLiteral("BPNUM"), QStringLiteral("Stop #"));
    // Each insert takes a new key from meta$CodeGen, advancing it by one.
    Qwrite.setSql(QStringLiteral("insert into meta$mtbpa values (gen_id(meta$CodeGen, 1), :MTCode, :VarName, :VarValue)"));
    // Lists only the points whose P is 0; distinct drops repeated rows.
    QPointList.setSql(QStringLiteral("select distinct * from meta$points where P = 0 order by ProcName, PID"));
    for (const char *f : {"CODE", "SP_T", "P"})
        QPointList.setFieldVisible(QLatin1String(f), false);
    QPointList.setDisplayLabel(QStringLiteral("PROCNAME"), QStringLiteral("Procedure/Trigger Name"));
    QPointList.setDisplayLabel(QStringLiteral("PID"), QStringLiteral("BP/TP/PP ID"));
    QPointList.setDisplayWidth(QStringLiteral("PID"), 50);
    QPointList.setDisplayLabel(QStringLiteral("PTYPE"), QStringLiteral("TYPE"));
    QPointList.setDisplayWidth(QStringLiteral("PTYPE"), 2);
    SPMetaDep.setStoredProcName(QStringLiteral("META$RENEW"));
    THistory.setTableName(QStringLiteral("meta$History"));
    // The history table is ordered by DT, which is hidden from view below.
    THistory.setIndexFieldNames(QStringLiteral("DT"));
    for (const char *f : {"DT", "BODY", "USERNAME"})
        THistory.setFieldVisible(QLatin1String(f), false);
    THistory.setDisplayLabel(QStringLiteral("DT"), QStringLiteral("Date/Time"));
    THistory.setDisplayLabel(QStringLiteral("ID"), QStringLiteral("SQL Statement First String"));
}

void TDM::Q6Exec(const QString &sql)
{
    // Exec runs a statement without reading rows, while Show opens one for reading; both close
    // first so the SQL can be replaced on a query that may still be open.
    Q6.close();
    Q6.setSql(sql);
    Q6.execSql();
}

void TDM::Q7Exec(const QString &sql)
{
    Q7.close();
    Q7.setSql(sql);
    Q7.execSql();
}

void TDM::Q6Show(const QString &sql)
{
    Q6.close();
    Q6.setSql(sql);
    Q6.open();
}

void TDM::Q7Show(const QString &sql)
{
    Q7.close();
    Q7.setSql(sql);
    Q7.open();
}

QString TDM::GetUserName() const
{
    const QStringList &p = Database.params();
    // Takes the value of the first connection-parameter line, upper-cased; an empty parameter list
    // gives an empty name.
    return p.isEmpty() ? QString() : connectparams::valueOfLine(p.first()).toUpper();
}

bool TDM::DataSetHasValue(engine::DataSet &ds, const QString &value)
{
    // Opens the set and compares the text of each row's first column with value; any exact match
    // returns true, and an empty set returns false.
    ds.open();
    ds.first();
    for (int i = 0; i < ds.recordCount(); ++i)
        if (ds.textAt(i, 0) == value)
            return true;
    return false;
}

void TDM::OpenUserLists()
{
    // Masters before their details: a detail opened first runs once without
    // its master's row and again when the master opens.
    for (engine::Query *q : {&QDomain, &QTables, &QIndex, &QIndexFields, &QColumns, &QGenerator, &QConstraints,
                             &QTableTrigger, &QUDF, &QFArg, &QView, &QDepend, &QDepend2})
        q->open();
}

// Opens the lists whose reopens run in DatabaseN transactions; OpenUserLists opens QTableTrigger
// as well.
void TDM::OpenNationalLists()
{
    QException.open();
    QProc.open();
    QTableTrigger.open();
}

void TDM::CloseLists()
{
    // Details close ahead of their masters, and then the history and the current-row tables close.
    for (engine::Query *q : {&QDepend2, &QDepend, &QFArg, &QUDF, &QIndexFields, &QIndex, &QColumns, &QTableTrigger,
                             &QConstraints, &QTables, &QDomain, &QGenerator, &QView, &QException, &QInParams,
                             &QOutParams, &QProcParams, &QProc, &QPK, &QFK, &QPointList})
        q->close();
    THistory.close();
    TCurrentRows.close();
    TCurrent.close();
    TCurrent2.close();
}

void TDM::trackName(engine::DataSet &ds, const QString &field, QString *target, bool detail)
{
    // ds is captured by reference, so each tracked set must outlive this connection; the name and
    // target are captured when trackName is called.
    connect(&ds, &engine::DataSet::dataChanged, this, [this, &ds, field, target, detail] {
        if (detail && !TableDetailTracking)
            return;
        if (ds.isActive() && !ds.isEmpty())
            *target = ds.fieldByName(field).asString();
    });
}

void TDM::RememberAll()
{
    // Tracking is forced on so that detail names are copied too. A row change is replayed on each
    // list, and the previous flag is restored afterwards.
    const bool tracking = TableDetailTracking;
    TableDetailTracking = true;
    for (engine::Query *q : {&QDomain, &QTables, &QColumns, &QIndex, &QIndexFields, &QTableTrigger, &QConstraints,
                             &QDepend, &QGenerator, &QUDF, &QView, &QException, &QProc})
        emit q->dataChanged();
    TableDetailTracking = tracking;
}

// Reopens a list and walks from its first row while the name is lower than
// the remembered one, so the same row, or the next by name, is current. The
// name is taken by value: the walk itself moves the row the name follows.
void TDM::reopenAt(engine::Query &q, const QString &field, QString name, bool equalOnly,
                   const QStringList &buttons)
{
    try {
        // Held over the whole close, open and walk, and released on leaving the block, also on a
        // throw.
        engine::ControlsFrozen frozen(q);
        q.close();
        q.open();
        q.first();
        const int f = q.fieldIndex(field);
        // With equalOnly set, the walk looks for an exact match and rests on the last row when
        // there is none. Otherwise it stops at the first name not below the remembered one:
        // remembered "B" among A, C and D lands on C. An empty name leaves the first row current.
        if (equalOnly) {
            while (!q.eof() && q.text(f) != name)
                q.next();
            if (q.eof())
                q.last();
        } else {
            while (!q.eof() && q.text(f) < name)
                q.next();
        }
    } catch (...) {
        // After a failure the buttons still get a state, enabled only if q was left open with
        // rows, and the error is rethrown to the caller.
        emit listButtons(buttons, q.isActive() && !q.isEmpty());
        throw;
    }
    // After success the buttons are enabled exactly when q has rows.
    emit listButtons(buttons, !q.isEmpty());
}

void TDM::inTransaction(engine::Database &db, const std::function<void()> &work, bool swallow)
{
    // These reopens only read: a failed one's transaction is simply ended.
    try {
        // The work commits only when it returns normally; a throw leaves the transaction
        // uncommitted for the guard to end.
        engine::TransactionGuard transaction(db);
        work();
        transaction.commit();
    } catch (const engine::Error &) {
        if (!swallow)
            throw;
    }
}

namespace {
// Each list names the buttons that reopenAt, through listButtons, enables or disables together
// with its list's rows.
const QStringList kDomainButtons{QStringLiteral("SBDropDomain")};
const QStringList kTableButtons{QStringLiteral("SBDropTable")};
const QStringList kIndexButtons{QStringLiteral("SBIndexActive"), QStringLiteral("SBIndexInactive"), QStringLiteral("SBIndexBalance"),
                                QStringLiteral("SBIndexStatistics"), QStringLiteral("SBDropIndex")};
const QStringList kTriggerButtons{QStringLiteral("SBTriggerActive"), QStringLiteral("SBTriggerInactive"), QStringLiteral("SBDropTrigger")};
const QStringList kGeneratorButtons{QStringLiteral("SBDropGen"), QStringLiteral("SBSetGenValue")};
} // namespace

void TDM::ReopenDomain()
{
    // An empty name leaves the first domain current, with no transaction of its own.
    reopenAt(QDomain, QStringLiteral("RDB$FIELD_NAME"), QString(), false, kDomainButtons);
}

void TDM::ReopenDomainSave()
{
    const QString name = DomainName;
    // Reads in a Database transaction; swallow is false, so read errors reach the caller.
    inTransaction(Database, [&] { reopenAt(QDomain, QStringLiteral("RDB$FIELD_NAME"), name, false, kDomainButtons); }, false);
}

void TDM::ReopenTables()
{
    reopenAt(QTables, QStringLiteral("RDB$RELATION_NAME"), QString(), false, kTableButtons);
}

void TDM::ReopenTablesSave()
{
    const QString name = TableName;
    // The details are read once, below, for the table the list lands on;
    // left open, they would follow the list there first and be read twice.
    for (engine::Query *q : {&QColumns, &QIndexFields, &QIndex, &QTableTrigger, &QConstraints})
        q->close();
    // The list and its details read in one transaction on each connection:
    // a transaction of its own for every detail costs more than its read.
    inTransaction(Database, [&] {
        // Tracking is off while QTables walks, and it is back on, also after a throw, before the
        // details reopen at their remembered names.
        TableDetailTracking = false;
        try {
            reopenAt(QTables, QStringLiteral("RDB$RELATION_NAME"), name, false, kTableButtons);
        } catch (...) {
            TableDetailTracking = true;
            throw;
        }
        TableDetailTracking = true;
        // Columns, indexes and constraints are read inside the outer Database transaction.
        ReopenColumns();
        ReopenIndex();
        // Triggers are read in a nested DatabaseN transaction.
        inTransaction(DatabaseN, [this] { ReopenTrigger(); }, false);
        ReopenConstraints();
    }, false);
}

void TDM::ReopenColumns()
{
    // Columns have no buttons, so an empty list is passed.
    reopenAt(QColumns, QStringLiteral("RDB$FIELD_NAME"), ColumnName, false, {});
}

void TDM::ReopenIndex()
{
    const QString field = IndexFieldName;
    // Closed while the index list is read, the fields are read once, for
    // the index it lands on.
    QIndexFields.close();
    reopenAt(QIndex, QStringLiteral("RDB$INDEX_NAME"), IndexName, false, kIndexButtons);
    // The fields land on the remembered field within the index that QIndex landed on.
    reopenAt(QIndexFields, QStringLiteral("RDB$FIELD_NAME"), field, false, {});
}

void TDM::ReopenTrigger()
{
    reopenAt(QTableTrigger, QStringLiteral("RDB$TRIGGER_NAME"), TriggerName, false, kTriggerButtons);
}

void TDM::ReopenConstraints()
{
    reopenAt(QConstraints, QStringLiteral("RDB$CONSTRAINT_NAME"), ConstraintName, false, {QStringLiteral("SBDropConstraint")});
}

// The SQL is rebuilt on every call, so a change of ShowDebugGenerators takes effect; META$
// generators are hidden only while it is off.
void TDM::ReopenGenerator()
{
    QStringList sql{QStringLiteral("select RDB$Generator_Name"), QStringLiteral("from RDB$Generators"),
                    QStringLiteral("where not (RDB$Generator_Name like \"RDB$%\")"),
                    QStringLiteral("and (RDB$System_Flag is null or RDB$System_Flag = 0)")};
    if (!ShowDebugGenerators)
        sql << QStringLiteral("and (not RDB$Generator_Name containing \"META$\")");
    sql << QStringLiteral("order by RDB$Generator_Name");
    QGenerator.close();
    QGenerator.setSql(sql);
    // Connected, the list returns to the exact remembered generator, or to the last row when that
    // generator is gone; unconnected, the list stays closed with its new SQL.
    if (Database.isConnected())
        reopenAt(QGenerator, QStringLiteral("RDB$GENERATOR_NAME"), GeneratorName, true, kGeneratorButtons);
}

void TDM::ReopenGeneratorSave()
{
    ReopenGenerator();
}

void TDM::ReopenUDF()
{
    // The UDF list starts again at its first row.
    reopenAt(QUDF, QStringLiteral("RDB$FUNCTION_NAME"), QString(), false, {QStringLiteral("SBDropUDF")});
}

void TDM::ReopenUDFSave()
{
    const QString name = UDFName;
    inTransaction(Database, [&] { reopenAt(QUDF, QStringLiteral("RDB$FUNCTION_NAME"), name, false, {QStringLiteral("SBDropUDF")}); }, false);
}

void TDM::ReopenView()
{
    reopenAt(QView, QStringLiteral("RDB$VIEW_NAME"), QString(), false, {QStringLiteral("SBDropView")});
}

void TDM::ReopenViewSave()
{
    const QString name = ViewName;
    inTransaction(Database, [&] { reopenAt(QView, QStringLiteral("RDB$VIEW_NAME"), name, false, {QStringLiteral("SBDropView")}); }, false);
}

void TDM::ReopenException()
{
    // Errors are swallowed here but reach the caller from ReopenExceptionSave.
    inTransaction(DatabaseN, [&] { reopenAt(QException, QStringLiteral("RDB$EXCEPTION_NAME"), QString(), false, {QStringLiteral("SBDropException")}); }, true);
}

void TDM::ReopenExceptionSave()
{
    const QString name = ExceptionName;
    inTransaction(DatabaseN, [&] { reopenAt(QException, QStringLiteral("RDB$EXCEPTION_NAME"), name, false, {QStringLiteral("SBDropException")}); }, false);
}

void TDM::ReopenProcedure()
{
    QStringList sql{QStringLiteral("select rdb$procedure_Name, rdb$Procedure_Source from rdb$procedures"),
                    QStringLiteral("where rdb$package_name is null")};
    // Only non-packaged procedures are listed; those with META$ in their name are hidden unless
    // ShowDebugProcedures is set.
    if (!ShowDebugProcedures)
        sql << QStringLiteral("and not rdb$procedure_Name containing \"META$\"");
    sql << QStringLiteral("order by rdb$procedure_name");
    QProc.close();
    QProc.setSql(sql);
    // Opens only when DatabaseN is connected, and errors of this read are swallowed.
    if (DatabaseN.isConnected())
        inTransaction(DatabaseN, [&] { reopenAt(QProc, QStringLiteral("RDB$PROCEDURE_NAME"), QString(), false, {QStringLiteral("SBDropProc")}); }, true);
}

void TDM::ReopenProcedureSave()
{
    const QString name = ProcedureName;
    inTransaction(DatabaseN, [&] { reopenAt(QProc, QStringLiteral("RDB$PROCEDURE_NAME"), name, false, {QStringLiteral("SBDropProc")}); }, false);
}

void TDM::ReopenDependencies()
{
    openDependencies(QString());
}

// Sets the list's text (the check box may have changed it) and opens it
// and its detail once each, at the first row not below name.
void TDM::openDependencies(const QString &name)
{
    QStringList sql{QStringLiteral("select distinct RDB$Dependent_Name, RDB$Depended_On_Name,"),
                    QStringLiteral("RDB$Dependent_Type, RDB$Depended_On_Type"), QStringLiteral("from RDB$Dependencies")};
    // Dependents with META$ in their name are hidden unless ShowDebugDependencies is set.
    if (!ShowDebugDependencies)
        sql << QStringLiteral("where not RDB$Dependent_Name containing \"META$\"");
    sql << QStringLiteral("order by RDB$Dependent_Name, RDB$Depended_On_Name");
    QDepend.close();
    QDepend.setSql(sql);
    // Unconnected, only the SQL is set and both lists stay closed.
    if (!Database.isConnected())
        return;
    // The detail is closed while its master moves, so it follows only once.
    QDepend2.close();
    reopenAt(QDepend, QStringLiteral("RDB$DEPENDENT_NAME"), name, false, {});
    QDepend2.open();
}

void TDM::ReopenDependenciesSave()
{
    const QString name = DependentName;
    // Runs in a Database transaction, and errors reach the caller.
    inTransaction(Database, [&] { openDependencies(name); }, false);
}

void TDM::ReopenBrowserPage(int index)
{
    switch (index) {
    // Page indexes 0 to 7 each reopen one list at its remembered name; any other index does
    // nothing.
    case 0: ReopenDomainSave(); break;
    // The table reopen reads the details anew too, each once, back on their
    // remembered names.
    case 1: ReopenTablesSave(); break;
    case 2: ReopenDependenciesSave(); break;
    case 3: ReopenGeneratorSave(); break;
    case 4: ReopenUDFSave(); break;
    case 5: ReopenViewSave(); break;
    case 6: ReopenExceptionSave(); break;
    case 7: ReopenProcedureSave(); break;
    default: break;
    }
}

void TDM::ReopenPKFK()
{
    // Loads Q6 with the meta$dep rows whose T1 is the current table's name, or an empty name when
    // QTables has no row; what quotedConstant returns goes between the double quotes.
    Q6Show(QStringLiteral("select PKI1, FKI, T2 from meta$dep where T1 = \"%1\"")
               .arg(engine::quotedConstant(QTables.isActive() && !QTables.isEmpty()
                                              ? QTables.fieldByName(QStringLiteral("RDB$RELATION_NAME")).asString()
                                              : QString())));
}

QString TDM::TypeText(const engine::CalcRecord &r, int subType)
{
    // The UDF argument list has no character length or precision columns.
    auto optional = [&r](const QString &f) { return r.hasField(f) ? r.asInteger(f) : 0; };
    // The dialect comes from Database, so code 35 reads TIMESTAMP only on a dialect-3 database.
    return catalogue::GetParamType(r.asInteger(QStringLiteral("RDB$FIELD_TYPE")), subType,
                                   r.asInteger(QStringLiteral("RDB$FIELD_LENGTH")),
                                   r.asInteger(QStringLiteral("RDB$FIELD_SCALE")),
                                   optional(QStringLiteral("RDB$CHARACTER_LENGTH")),
                                   optional(QStringLiteral("RDB$FIELD_PRECISION")), Database.databaseDialect());
}

QString TDM::ParamTypeAt(engine::Query &q, int row)
{
    // Parameters always read sub-type 999: "BLOB/SubType = 999".
    auto v = [&](const char *f) { return q.valueAt(row, q.fieldIndex(QLatin1String(f))).toInt(); };
    return catalogue::GetParamType(v("RDB$FIELD_TYPE"), 999, v("RDB$FIELD_LENGTH"), v("RDB$FIELD_SCALE"),
                                   v("RDB$CHARACTER_LENGTH"), v("RDB$FIELD_PRECISION"), Database.databaseDialect());
}

catalogue::ParamRow TDM::ParamRowAt(engine::Query &q, int row)
{
    // Reads one row of the kParamsSql result by column name. Each null number takes the fallback
    // given here, and each fallback matches the ParamRow default.
    auto field = [&](const char *f) { return q.fieldIndex(QLatin1String(f)); };
    // Names are trimmed so that trailing blanks of a padded name do not enter the declaration.
    auto text = [&](const char *f) { return q.textAt(row, field(f)).trimmed(); };
    auto number = [&](const char *f, int null) {
        const int i = field(f);
        return q.isNullAt(row, i) ? null : q.valueAt(row, i).toInt();
    };
    catalogue::ParamRow p;
    p.name = text("RDB$PARAMETER_NAME");
    p.fieldSource = text("RDB$FIELD_SOURCE");
    p.mechanism = number("RDB$PARAMETER_MECHANISM", 0);
    p.relationName = text("PARAM_RELATION");
    p.columnName = text("PARAM_COLUMN");
    // The default's text is the user's, kept as the server stored it.
    p.defaultSource = q.textAt(row, field("PARAM_DEFAULT"));
    // Only a flag of exactly 1 gives NOT NULL; null and 0 do not.
    p.notNull = number("PARAM_NULL_FLAG", 0) == 1;
    p.collationId = number("PARAM_COLLATION_ID", -1);
    // Comes from the collation join on the parameter's own collation id, or on the domain's when
    // the parameter has none.
    p.collationName = text("RDB$COLLATION_NAME");
    p.fieldType = number("RDB$FIELD_TYPE", 0);
    p.subType = number("RDB$FIELD_SUB_TYPE", 999);
    p.length = number("RDB$FIELD_LENGTH", 0);
    p.scale = number("RDB$FIELD_SCALE", 0);
    p.charLength = number("RDB$CHARACTER_LENGTH", 0);
    p.precision = number("RDB$FIELD_PRECISION", 0);
    p.segmentLength = number("RDB$SEGMENT_LENGTH", -1);
    p.charSetId = number("RDB$CHARACTER_SET_ID", -1);
    p.fieldCollationId = number("FIELD_COLLATION_ID", -1);
    p.charSetName = text("RDB$CHARACTER_SET_NAME");
    // A null database set reads as 0.
    p.defaultCharSetId = number("DEFAULT_CHARACTER_SET_ID", 0);
    return p;
}

QString TDM::paramList(engine::Query &q, int type)
{
    // Builds "NAME TYPE, NAME TYPE" from the rows of one parameter type. The query orders rows by
    // type and number, so the parts come in declaration order. No row of that type gives an empty
    // string.
    const int typeField = q.fieldIndex(QStringLiteral("RDB$PARAMETER_TYPE"));
    const int nameField = q.fieldIndex(QStringLiteral("RDB$PARAMETER_NAME"));
    QStringList parts;
    for (int i = 0; i < q.recordCount(); ++i)
        if (q.valueAt(i, typeField).toInt() == type)
            parts << q.textAt(i, nameField) + QLatin1Char(' ') + ParamTypeAt(q, i);
    return parts.join(QStringLiteral(", "));
}

void TDM::ProcDataChange()
{
    // The memos are cleared first, so an empty list or a failed read shows none.
    InParamsText.clear();
    OutParamsText.clear();
    if (!QProc.isActive() || QProc.isEmpty())
        return;
    const QString proc = QProc.fieldByName(QStringLiteral("RDB$PROCEDURE_NAME")).asString();
    try {
        QProcParams.close();
        QProcParams.setParam(QStringLiteral("ProcName"), proc);
        QProcParams.open();
        // Both lists come from a single read of QProcParams: type 0 gives the inputs and type 1
        // the outputs.
        const QString in = paramList(QProcParams, 0);
        const QString out = paramList(QProcParams, 1);
        // A non-empty list is wrapped, as in "  (A INTEGER) " for inputs and "RETURNS  (B INTEGER)
        // " for outputs.
        if (!in.isEmpty())
            InParamsText = QStringLiteral("  (") + in + QStringLiteral(") ");
        if (!out.isEmpty())
            OutParamsText = QStringLiteral("RETURNS  (") + out + QStringLiteral(") ");
    } catch (const engine::Error &) {
        // The memos stay empty; the list itself is unaffected.
    }
    // Emitted after the read, also when it failed; an inactive or empty QProc returns earlier with
    // the memos cleared and no signal.
    emit procParamsChanged();
}
