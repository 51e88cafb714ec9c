/*
 * Holds the word tables for syntax highlighting as plain strings, with semicolons between the
 * words and one after the last. The adjacent literals of a table are joined into one string at
 * compile time, so the last word on a source line needs its semicolon too, or it would run into
 * the first word of the next line. Including the header gives these constants external linkage; a
 * const at namespace scope is otherwise private to its source file. The pointers are initialized
 * from literals, so they are already valid while other static objects are being constructed.
 */
#include "editors/LanguageWordLists.h"

namespace vellamora::word_lists {

const wchar_t* const kCKeywords =
    L"auto;__asm;__based;break;case;__cdecl;char;const;continue;__declspec;default;"
    L"dllexport;dllimport;do;double;__except;else;enum;extern;__fastcall;__finally;float;for;"
    L"goto;__inline;__int8;__int16;__int32;__int64;if;int;__leave;long;naked;register;return;"
    L"__stdcall;short;signed;sizeof;static;struct;switch;__try;thread;typedef;union;unsigned;"
    L"void;volatile;while;#define;#elif;#else;#endif;#error;#if;#ifdef;#ifndef;#import;#include;"
    L"#line;#pragma;#undef;#using;once;pack;";

// Complete in itself: nothing is taken over from the C table, so a word wanted in both languages
// has to be added to both. The order is only roughly alphabetical and __except and __finally occur
// twice, so a reader must not rely on sorted or unique entries. The words from auto_rename to
// exclude are attributes of #import.
const wchar_t* const kCppKeywords =
    L"__abstract;__alignof;__asm;__assume;__based;__box;__cdecl;__declspec;__delegate;"
    L"__event;__except;__fastcall;__finally;__forceinline;__gc;__hook;__identifier;__if_exists;"
    L"__if_not_exists;__inline;__int8;__int16;__int32;__int64;__interface;__leave;__m64;__m128;"
    L"__m128d;__m128i;__multiple_inheritance;__nogc;__noop;__pin;__property;__raise;__sealed;"
    L"__single_inheritance;__stdcall;__super;__try_cast;__try;__except;__finally;__unhook;__uuidof;"
    L"__value;__virtual_inheritance;__w64;bool;break;case;catch;char;class;const;const_cast;continue;"
    L"default;delete;deprecated;dllexport;dllimport;do;double;dynamic_cast;else;enum;explicit;extern;"
    L"false;float;for;friend;goto;if;inline;int;long;mutable;naked;namespace;new;noinline;noreturn;"
    L"nothrow;novtable;operator;private;property;protected;public;register;reinterpret_cast;return;"
    L"selectany;short;signed;sizeof;static;static_cast;struct;switch;template;this;thread;throw;true;"
    L"try;typedef;typeid;typename;union;unsigned;using;uuid;virtual;void;volatile;__wchar_t;wchar_t;while;"
    L"#define;#elif;#else;#endif;#error;#if;#ifdef;#ifndef;#import;#include;"
    L"#line;#pragma;#undef;#using;auto_rename;auto_search;embedded_idl;exclude;once;pack;";

// A tag usually has three entries: the bare opening tag, the closing tag, and the opening without
// its bracket for tags with attributes. In <a href="x"> the start matches <a and the end matches
// the single > near the end of this table. Entries can be prefixes of others, as <b is of <body,
// so a match has to cover a whole word. Some names are in mixed case, such as <tBody>, and an
// exact comparison would miss <tbody>.
const wchar_t* const kHtmlKeywords =
    L"<a>;</a>;<a;<acronym>;</acronym>;<acronym;<address>;</address>;<address;<applet>;"
    L"</applet>;<applet;<area>;</area>;<area;<b>;</b>;<b;<base>;</base>;<base;<baseFont>;</baseFont>;"
    L"<baseFont;<bdo>;</bdo>;<bdo;<bgSound>;</bgSound>;<bgSound;<big>;</big>;<big;<blockQuote>;"
    L"</blockQuote>;<blockQuote;<body>;</body>;<body;<br>;</br>;<br;<button>;</button>;<button;"
    L"<caption>;</caption>;<caption;<center>;</center>;<center;<cite>;</cite>;<cite;<code>;</code>;<code;"
    L"<col>;</col>;<col;<colGroup>;</colGroup>;<colGroup;<comment>;</comment>;<comment;<custom>;</custom>;<custom;"
    L"<dd>;</dd>;<dd;<del>;</del>;<del;<dfn>;</dfn>;<dfn;<dir>;</dir>;<dir;<div>;</div>;<div;<dl>;</dl>;<dl;"
    L"<dt>;</dt>;<dt;<em>;</em>;<em;<embed>;</embed>;<embed;<fieldSet>;</fieldSet>;<fieldSet;<font>;</font>;<font;"
    L"<form>;</form>;<form;<frame>;</frame>;<frame;<frameSet>;</frameSet>;<frameSet;<head>;</head>;<head;"
    L"<hn>;</hn>;<hn;<hr>;</hr>;<hr;<html>;</html>;<html;<i>;</i>;<i;<iframe>;</iframe>;<iframe;<img>;</img>;<img;"
    L"<input>;</input>;<input;<ins>;</ins>;<ins;<isIndex>;</isIndex>;<isIndex;<kbd>;</kbd>;<kbd;<label>;</label>;<label;"
    L"<legend>;</legend>;<legend;<li>;</li>;<li;<link>;</link>;<link;<listing>;</listing>;<listing;<map>;</map>;<map;"
    L"<marquee>;</marquee>;<marquee;<menu>;</menu>;<menu;<meta>;</meta>;<meta;<noBR>;</noBR>;<noBR;"
    L"<noFrames>;</noFrames>;<noFrames;<noScript>;</noScript>;<noScript;<object>;</object>;<object;<ol>;</ol>;<ol;"
    L"<optGroup>;</optGroup>;<optGroup;<option>;</option>;<option;<p>;</p>;<p;<param>;</param>;<param;"
    L"<plainText>;</plainText>;<plainText;<pre>;</pre>;<pre;<q>;</q>;<q;<rt>;</rt>;<rt;<ruby>;</ruby>;<ruby;"
    L"<s>;</s>;<s;<samp>;</samp>;<samp;<script>;</script>;<script;<select>;</select>;<select;<small>;</small>;<small;"
    L"<span>;</span>;<span;<strike>;</strike>;<strike;<strong>;</strong>;<strong;<style>;</style>;<style;"
    L"<sub>;</sub>;<sub;<sup>;</sup>;<sup;<table>;</table>;<table;<tBody>;</tBody>;<tBody;<td>;</td>;<td;"
    L"<textArea>;</textArea>;<textArea;<tFoot>;</tFoot>;<tFoot;<th>;</th>;<th;<tHead>;</tHead>;<tHead;"
    L"<title>;</title>;<title;<tr>;</tr>;<tr;<tt>;</tt>;<tt;<u>;</u>;<u;<ul>;</ul>;<ul;<var>;</var>;<var;"
    L"<wbr>;</wbr>;<wbr;<xml>;</xml>;<xml;<xmp>;</xmp>;<xmp;<h1>;</h1>;<h1;<h2>;</h2>;<h2;<h3>;</h3>;<h3;"
    L"<h4>;</h4>;<h4;<h5>;</h5>;<h5;<h6></h6>;<h6;<;/>;>;";

// The conditional compilation words keep their at sign, so @if and if are different entries and
// the sign has to count as part of the word. The literals true, false and null are not here but in
// the tables at the end.
const wchar_t* const kJScriptKeywords =
    L"break;catch;@cc_on;continue;debugger;do;else;@elif;@else;@end;for;function;in;@if;if;"
    L"return;switch;@set;this;throw;try;var;while;with;";

// Stored in capitals, while T-SQL accepts its keywords in any case, so select is found only by a
// lookup that ignores case. The entries are not sorted. @@IDENTITY and IDENTITY are separate
// words.
const wchar_t* const kTsqlKeywords =
    L"@@IDENTITY;ENCRYPTION;ORDER;ADD;END;ALL;ERRLVL;OVER;ALTER;ESCAPE;PERCENT;"
    L"AND;EXCEPT;PLAN;ANY;EXEC;PRECISION;AS;EXECUTE;PRIMARY;EXISTS;PRINT;AUTHORIZATION;"
    L"EXIT;PROC;EXPRESSION;PROCEDURE;BACKUP;FETCH;PUBLIC;BEGIN;FILE;RAISERROR;BETWEEN;"
    L"FILLFACTOR;READ;ASC;BREAK;FOR;READTEXT;BROWSE;FOREIGN;RECONFIGURE;BULK;FREETEXT;"
    L"REFERENCES;BY;FREETEXTTABLE;REPLICATION;CASCADE;FROM;RESTORE;CASE;RESTRICT;CHECK;"
    L"FUNCTION;RETURN;CHECKPOINT;GOTO;REVOKE;CLOSE;GRANT;CLUSTERED;GROUP;ROLLBACK;"
    L"COALESCE;HAVING;ROWCOUNT;COLLATE;HOLDLOCK;ROWGUIDCOL;COLUMN;IDENTITY;RULE;COMMIT;IDENTITY_INSERT;"
    L"SAVE;COMPUTE;IDENTITYCOL;SCHEMA;CONSTRAINT;IF;SELECT;CONTAINS;IN;SESSION_USER;CONTAINSTABLE;"
    L"INDEX;SET;CONTINUE;SETUSER;INSERT;SHUTDOWN;INTERSECT;SOME;CREATE;INTO;"
    L"STATISTICS;IS;CURRENT;JOIN;SYSTEM_USER;CURRENT_DATE;KEY;TABLE;CURRENT_TIME;KILL;"
    L"TEXTSIZE;CURRENT_TIMESTAMP;THEN;CURRENT_USER;LIKE;TO;CURSOR;LINENO;TOP;DATABASE;LOAD;"
    L"TRAN;DATABASEPASSWORD;TRANSACTION;DATEADD;TRIGGER;DATEDIFF;NATIONAL;TRUNCATE;DATENAME;"
    L"NOCHECK;TSEQUAL;DATEPART;NONCLUSTERED;UNION;DBCC;NOT;UNIQUE;DEALLOCATE;UPDATE;DECLARE;NULLIF;"
    L"UPDATETEXT;DEFAULT;OF;USE;DELETE;OFF;USER;DENY;OFFSETS;VALUES;DESC;ON;VARYING;DISK;OPEN;VIEW;"
    L"DISTINCT;OPENDATASOURCE;WAITFOR;DISTRIBUTED;OPENQUERY;WHEN;DOUBLE;OPENROWSET;WHERE;DROP;OPENXML;"
    L"WHILE;DUMP;OPTION;WITH;ELSE;OR;WRITETEXT;";

// Mixes join words, literals, type names, schema names and functions. Some words, such as
// IDENTITY, ROWGUIDCOL and DATEADD, are also in kTsqlKeywords, so the order in which a reader
// consults the two tables decides which one claims them. NCHAR occurs twice, once among the types
// and once among the functions.
const wchar_t* const kTsqlConstants =
    L"INNER;OUTER;CROSS;FULL;LEFT;RIGHT;TRUE;FALSE;NULL;COLUMNS;INDEXES;KEY_COLUMN_USAGE;DECIMAL;"
    L"PROVIDER_TYPES;TABLES;TABLE_CONSTRAINTS;BIGINT;INTEGER;SMALLINT;TINYINT;BIT;NUMERIC;MONEY;CHAR;VARCHAR;"
    L"FLOAT;REAL;DATETIME;NCHAR;NVARCHAR;NTEXT;BINARY;VARBINARY;IMAGE;UNIQUEIDENTIFIER;IDENTITY;ROWGUIDCOL;"
    L"AVG;MAX;MIN;SUM;COUNT;DATEADD;DATEDIFF;DATENAME;DATEPART;GETDATE;ABS;ACOS;ASIN;ATAN;ATN2;CEILING;COS;"
    L"COT;DEGREES;EXP;FLOOR;LOG;LOG10;PI;POWER;RADIANS;RAND;ROUND;SIGN;SIN;SQRT;TAN;NCHAR;CHARINDEX;LEN;"
    L"LOWER;LTRIM;PATINDEX;REPLACE;REPLICATE;RTRIM;SPACE;STR;STUFF;SUBSTRING;UNICODE;UPPER;CONVERT;";

// The short source lines only group the words for reading; the joined string has no trace of them.
const wchar_t* const kScriptKeywords =
    L"break;case;continue;default;"
    L"do;else;for;"
    L"if;return;"
    L"switch;"
    L"while;function;number;string;object;";

// The same three words in capitals and, below, in small letters. Compared exactly, a mixed form
// such as True matches neither table.
const wchar_t* const kTrueFalseNullUpper = L"TRUE;FALSE;NULL;";
// The words true and false are also in kCppKeywords; null is not.
const wchar_t* const kTrueFalseNullLower = L"true;false;null;";

}  // namespace vellamora::word_lists
