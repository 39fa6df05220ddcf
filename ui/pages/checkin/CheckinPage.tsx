import { useState } from 'react';
import { PageHeader } from '../../components/PageHeader';
import { SwipeTabs } from '../../components/SwipeTabs';
import { toDateStr } from '../../lib/calendar/shanghaiDay';
import { ChecklistsView } from './checklists/ChecklistsView';
import { HabitsView } from './habits/HabitsView';
import './CheckinPage.css';

type CheckinTab = 'habits' | 'checklists';

/**
 * The landing tab: habits by day ("打卡") and checklists ("清单"), both kept
 * alive. The selected date lives here so it survives switching views; it is
 * today again whenever the tab is opened.
 */
export function CheckinPage() {
  const [tab, setTab] = useState<CheckinTab>('habits');
  const [selectedDate, setSelectedDate] = useState(() => toDateStr());

  return (
    <div className="checkin-page">
      <PageHeader title="打卡" />
      <SwipeTabs
        activeKey={tab}
        onChange={(key) => setTab(key as CheckinTab)}
        tabs={[
          {
            key: 'habits',
            label: '打卡',
            content: (
              <HabitsView
                selectedDate={selectedDate}
                onSelectDate={setSelectedDate}
                active={tab === 'habits'}
              />
            ),
          },
          { key: 'checklists', label: '清单', content: <ChecklistsView /> },
        ]}
      />
    </div>
  );
}
