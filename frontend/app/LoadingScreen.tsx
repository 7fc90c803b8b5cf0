import { useEffect, useState } from 'react';
import { Logo } from './Logo';
import { firstMessageIndex, LOADING_MESSAGES, MESSAGE_FADE_MS, MESSAGE_INTERVAL_MS, nextMessageIndex } from './loadingMessages';
import './screens.css';

function Ring({ box, radius, stroke, dash, opacity, className }: {
  box: number; radius: number; stroke: number; dash: string; opacity: number; className: string;
}) {
  const centre = box / 2;
  return (
    <svg className={`vm-gate-ring ${className}`} viewBox={`0 0 ${box} ${box}`} aria-hidden="true">
      <circle cx={centre} cy={centre} r={radius} fill="none" stroke="currentColor" strokeWidth={stroke}
        strokeDasharray={dash} strokeLinecap="round" opacity={opacity} />
    </svg>
  );
}

/** Every 2.2 s the line fades out and, 300 ms later, the next message fades in. */
function useRotatingMessage(): { text: string; visible: boolean } {
  const [index, setIndex] = useState(firstMessageIndex);
  const [visible, setVisible] = useState(true);
  useEffect(() => {
    let fade: ReturnType<typeof setTimeout> | undefined;
    const rotation = setInterval(() => {
      setVisible(false);
      fade = setTimeout(() => {
        setIndex(nextMessageIndex);
        setVisible(true);
      }, MESSAGE_FADE_MS);
    }, MESSAGE_INTERVAL_MS);
    return () => {
      clearInterval(rotation);
      clearTimeout(fade);
    };
  }, []);
  return { text: LOADING_MESSAGES[index], visible };
}

export function LoadingScreen() {
  const message = useRotatingMessage();
  return (
    <div className="vm-gate" role="status" aria-busy="true">
      <div className="vm-gate-emblem">
        <Ring box={96} radius={44} stroke={3} dash="60 220" opacity={0.4} className="vm-gate-ring--outer" />
        <Ring box={80} radius={36} stroke={2} dash="30 195" opacity={0.25} className="vm-gate-ring--inner" />
        <div className="vm-gate-disc">
          <Logo size={32} color="var(--color-vm-blue)" />
        </div>
      </div>
      <h1>Velmora</h1>
      <p className="vm-gate-byline">by Ostrel</p>
      <p className="vm-gate-message" data-testid="loading-message" style={{ opacity: message.visible ? 1 : 0 }}>
        {message.text}
      </p>
      <div className="vm-gate-track">
        <div className="vm-gate-bar" />
      </div>
    </div>
  );
}
