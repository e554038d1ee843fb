/*
 * Reads the members table row by row into records, selecting a constant NULL under the photo
 * column's name because Member::fromRow asks for that column too.
 */
#include "database/member_lists.h"

#include "database/db_session.h"

QList<Member> selectMembersWithoutPhotos(DbSession& session)
{
    QList<Member> members;
    session.connection().forEachRow(
        QStringLiteral("SELECT \"id\", \"member_code\", \"member_name\", \"member_family_name\", \"phone_number\", "
                       "\"email\", \"address\", \"region_code\", NULL AS \"family_photo_base64\" FROM \"members\""),
        {}, [&members](const SqlRow& row) { members.append(Member::fromRow(row)); });
    return members;
}
